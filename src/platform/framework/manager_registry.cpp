/*
 * Routes names to manager components and commands, and messages to views. Managers, views and the
 * host are held as instance ids and resolved through the engine at each use, so one that is gone
 * comes back as null instead of leaving a dangling pointer. Commands run directly inside
 * SendCommand, and views hear a message inside NotifyViews, before either call returns.
 */
#include "platform/framework/manager_registry.h"

#include <algorithm>

#include "platform/framework/framework_component.h"

#define ENGINE_LOG_DOMAIN "framework"

namespace engine {

SceneObject* ManagerRegistry::host() {
  // A kept host that is gone or being destroyed is dropped, and the search by name runs again, so
  // a replacement host is picked up.
  if (SceneObject* kept = engine_.ObjectById(hostId_); kept != nullptr && !kept->destroyed()) {
    return kept;
  }
  SceneObject* found = engine_.Find(kHostName);
  hostId_ = found != nullptr ? found->instanceId() : 0;
  return found;
}

void ManagerRegistry::ReportNoHost(std::string_view name) {
  ENGINE_LOG_ERROR(engine_.log(), "no scene object named '{}' to hold the manager '{}'", kHostName,
                   name);
}

Component* ManagerRegistry::AddManager(std::string name, Component& manager) {
  if (Component* existing = GetManager(name)) return existing;
  // A name whose manager is gone is still in the map; it takes the new id but keeps its old place
  // in the order, so it is never listed twice.
  if (managers_.find(name) == managers_.end()) order_.push_back(name);
  managers_[std::move(name)] = manager.instanceId();
  return &manager;
}

Component* ManagerRegistry::GetManager(std::string_view name) const {
  auto it = managers_.find(std::string(name));
  if (it == managers_.end()) return nullptr;
  // A manager being destroyed is still there until the end of the frame: the others may still
  // reach it from their own OnDestroy.
  return engine_.ComponentById(it->second);
}

void ManagerRegistry::RemoveManager(std::string_view name) {
  managers_.erase(std::string(name));
  std::erase(order_, name);
}

std::vector<std::string> ManagerRegistry::managerNames() const {
  return order_;
}

void ManagerRegistry::RegisterCommand(std::string name, Command command) {
  commands_[std::move(name)] = std::move(command);
}

void ManagerRegistry::RemoveCommand(std::string_view name) {
  commands_.erase(std::string(name));
}

bool ManagerRegistry::HasCommand(std::string_view name) const {
  return commands_.count(std::string(name)) != 0;
}

bool ManagerRegistry::SendCommand(std::string_view name, std::any body) {
  auto it = commands_.find(std::string(name));
  if (it == commands_.end()) {
    ENGINE_LOG_WARNING(engine_.log(), "no framework command named '{}'", name);
    return false;
  }
  Command command = it->second;  // a copy: the command may replace itself
  command(FrameworkMessage{std::string(name), std::move(body)});
  return true;
}

void ManagerRegistry::AddView(View& view) {
  if (std::find(views_.begin(), views_.end(), view.instanceId()) == views_.end()) {
    views_.push_back(view.instanceId());
  }
}

void ManagerRegistry::RemoveView(View& view) {
  std::erase(views_, view.instanceId());
}

void ManagerRegistry::NotifyViews(const FrameworkMessage& message) {
  const std::vector<int> ids = views_;  // a view may add or remove views while it hears
  for (int id : ids) {
    // Ids come from the copied list: a view added during the loop waits for the next message,
    // while one removed but still alive hears this one too.
    auto* view = dynamic_cast<View*>(engine_.ComponentById(id));
    if (view != nullptr && !view->destroyed()) view->OnMessage(message);
  }
  // Clears out ids that no longer resolve, once the loop is done. A view still pending destruction
  // was skipped above but stays listed until it is gone or removes itself.
  std::erase_if(views_, [this](int id) { return engine_.ComponentById(id) == nullptr; });
}

}  // namespace engine
