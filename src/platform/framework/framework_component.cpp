/*
 * Looks managers up through a per-component cache that falls back to the registry.
 */
#include "platform/framework/framework_component.h"

namespace engine {

ManagerRegistry& FrameworkComponent::registry() const {
  return engine().Service<ManagerRegistry>();
}

Component* FrameworkComponent::ManagerByName(std::string_view name) const {
  auto it = cache_.find(std::string(name));
  if (it != cache_.end()) {
    if (Component* cached = engine().ComponentById(it->second)) return cached;
    // The stored id no longer resolves, so the entry goes and the registry is asked again. Failed
    // lookups are not stored.
    cache_.erase(it);
  }
  Component* found = registry().GetManager(name);
  if (found != nullptr) cache_.emplace(std::string(name), found->instanceId());
  return found;
}

}  // namespace engine
