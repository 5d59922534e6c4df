#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/component.h"
#include "platform/framework/manager_registry.h"

namespace engine {

// The script framework's component base: cached access to the registry and to the managers by
// name. The first lookup of a name asks the registry; later ones reuse the found manager for as
// long as it exists.
class FrameworkComponent : public Component {
 public:
  ManagerRegistry& registry() const;
  Component* ManagerByName(std::string_view name) const;
  template <class T>
  T* ManagerByName(std::string_view name) const {
    return dynamic_cast<T*>(ManagerByName(name));
  }

 private:
  mutable std::unordered_map<std::string, int> cache_;  // name -> component instance id
};

// The base of the shell's managers. Its two overridable hooks are the component's own: Start
// (run when the manager starts) and Update (run every frame); both do nothing here.
class Manager : public FrameworkComponent {};

// A component that hears the framework's messages once added to the registry's views.
class View : public FrameworkComponent {
 public:
  virtual void OnMessage(const FrameworkMessage& /*message*/) {}
};

}  // namespace engine
