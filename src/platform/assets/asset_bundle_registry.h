#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class AssetBundle;
class TemplateObject;

// The engine's list of open bundles (engine.Service<AssetBundleRegistry>()), in the order they
// were opened, and the owner of every template object taken from a bundle: a template outlives
// a bundle closed without destroying its objects, since scripts hold only a handle to its root,
// and is destroyed when the bundle is closed thoroughly or when the engine goes away.
class AssetBundleRegistry {
 public:
  AssetBundleRegistry() = default;
  // Closes the bundles still open and destroys every template object, while the engine is whole.
  ~AssetBundleRegistry();
  AssetBundleRegistry(const AssetBundleRegistry&) = delete;
  AssetBundleRegistry& operator=(const AssetBundleRegistry&) = delete;

  // Open bundles, in opening order.
  const std::vector<AssetBundle*>& openBundles() const { return open_; }
  // The open bundle called `name` (the first one opened, if several are); null if none.
  AssetBundle* Find(std::string_view name) const;
  // Template objects held, including those of bundles closed without destroying their objects.
  std::size_t templateCount() const { return templates_.size(); }

 private:
  friend class AssetBundle;
  void Add(AssetBundle& bundle);
  void Remove(AssetBundle& bundle);
  void Keep(std::shared_ptr<TemplateObject> object);
  // Destroys `object` and lets it go.
  void Destroy(const TemplateObject& object);

  std::vector<AssetBundle*> open_;
  std::vector<std::shared_ptr<TemplateObject>> templates_;
};

}  // namespace engine
