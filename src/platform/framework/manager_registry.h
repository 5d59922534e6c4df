#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"

namespace engine {

class View;

// A message of the script framework: a name and a body whose type the sender and the receiver
// agree on (for "DispatchMessage", a socket message).
struct FrameworkMessage {
  std::string name;
  std::any body;
};

// The script framework's registry: named manager components, all kept on the scene object named
// "GameManager", plus named commands and the views that hear framework messages. One per
// engine, reached as engine.Service<ManagerRegistry>(). Main thread only.
class ManagerRegistry {
 public:
  static constexpr std::string_view kHostName = "GameManager";
  using Command = std::function<void(const FrameworkMessage&)>;

  explicit ManagerRegistry(Engine& engine) : engine_(engine) {}

  Engine& engine() const { return engine_; }
  // The host object, found by name on first use and then kept; null while none exists.
  SceneObject* host();

  // Adds a T under `name` on the host. A name that is already registered returns the registered
  // manager (null when it is not a T); null when there is no host.
  template <class T>
  T* AddManager(std::string name) {
    if (Component* existing = GetManager(name)) return dynamic_cast<T*>(existing);
    SceneObject* h = host();
    if (h == nullptr) {
      ReportNoHost(name);
      return nullptr;
    }
    T& made = h->AddComponent<T>();
    return dynamic_cast<T*>(AddManager(std::move(name), made));
  }
  // Registers an existing component under `name`; a name already registered keeps its manager.
  Component* AddManager(std::string name, Component& manager);
  // Null when the name is unknown or its manager is gone (a manager whose destruction is pending
  // until the end of the frame is still returned).
  Component* GetManager(std::string_view name) const;
  template <class T>
  T* GetManager(std::string_view name) const {
    return dynamic_cast<T*>(GetManager(name));
  }
  void RemoveManager(std::string_view name);
  // Registered names in the order they were added.
  std::vector<std::string> managerNames() const;

  void RegisterCommand(std::string name, Command command);
  void RemoveCommand(std::string_view name);
  bool HasCommand(std::string_view name) const;
  // Runs the named command; false (with a warning) when no such command is registered.
  bool SendCommand(std::string_view name, std::any body = {});

  void AddView(View& view);
  void RemoveView(View& view);
  // Hands the message to every live view, in the order they were added.
  void NotifyViews(const FrameworkMessage& message);

 private:
  void ReportNoHost(std::string_view name);

  Engine& engine_;
  int hostId_ = 0;
  std::unordered_map<std::string, int> managers_;  // name -> component instance id
  std::vector<std::string> order_;
  std::unordered_map<std::string, Command> commands_;
  std::vector<int> views_;
};

}  // namespace engine
