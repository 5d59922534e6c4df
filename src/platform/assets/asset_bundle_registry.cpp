/*
 * Tracks open bundles by bare pointer and shares ownership of their template objects. A bundle
 * must be removed before it is destroyed, or the list would dangle. Teardown tells the bundles
 * first and destroys the remaining templates after.
 */
#include "platform/assets/asset_bundle_registry.h"

#include <algorithm>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/template_object.h"

namespace engine {

AssetBundleRegistry::~AssetBundleRegistry() {
  // A bundle closes itself out of the list, so walk a copy.
  const std::vector<AssetBundle*> open = open_;
  for (AssetBundle* bundle : open) bundle->EngineGone();
  for (const auto& object : templates_) object->Destroy();
}

AssetBundle* AssetBundleRegistry::Find(std::string_view name) const {
  for (AssetBundle* bundle : open_) {
    if (bundle->name() == name) return bundle;
  }
  return nullptr;
}

void AssetBundleRegistry::Add(AssetBundle& bundle) {
  open_.push_back(&bundle);
}

void AssetBundleRegistry::Remove(AssetBundle& bundle) {
  std::erase(open_, &bundle);
}

void AssetBundleRegistry::Keep(std::shared_ptr<TemplateObject> object) {
  templates_.push_back(std::move(object));
}

void AssetBundleRegistry::Destroy(const TemplateObject& object) {
  const auto it = std::find_if(templates_.begin(), templates_.end(),
                               [&](const auto& held) { return held.get() == &object; });
  if (it == templates_.end()) return;
  // The local reference keeps the object alive through the erase, and the list no longer holds it
  // by the time its Destroy runs.
  const std::shared_ptr<TemplateObject> held = std::move(*it);
  templates_.erase(it);
  held->Destroy();
}

}  // namespace engine
