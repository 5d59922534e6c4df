#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

// The list of a build's bundles: every bundle path in build order, its direct dependencies and
// the content hash of its file (lower-case hex MD5). Held as the asset "AssetBundleManifest" of
// the manifest bundle.
//
// The file form is JSON:
//   {"bundles": [{"path": "common.bundle", "dependencies": [], "hash": "<32 hex digits>"},
//                {"path": "ui/hall.bundle", "dependencies": ["common.bundle"], "hash": "..."}]}
class AssetBundleManifest : public Asset {
 public:
  static constexpr std::string_view kKind = "AssetBundleManifest";
  std::string_view kind() const override { return kKind; }

  struct Entry {
    std::string path;
    std::vector<std::string> dependencies;
    std::string hash;
  };

  // Builds a manifest from its entries, checking them: paths unique and non-empty, every
  // dependency a listed path other than the bundle itself, no dependency cycle, hashes of 32
  // hex digits. Returns null and sets `error` to a one-line reason naming the bundle concerned.
  static std::shared_ptr<AssetBundleManifest> Make(std::vector<Entry> entries, std::string& error);
  // Reads the JSON form, with the checks of Make.
  static std::shared_ptr<AssetBundleManifest> Parse(std::string_view json, std::string& error);
  std::string ToJson() const;

  // Every bundle path, in build order.
  const std::vector<std::string>& GetAllAssetBundles() const { return paths_; }
  // The bundle's own dependencies, as listed; empty for an unknown path.
  std::vector<std::string> GetDirectDependencies(std::string_view path) const;
  // Every bundle the bundle needs, directly or through others, each once: a dependency comes
  // before the bundles that need it (deepest first), in listing order otherwise. Empty for an
  // unknown path.
  std::vector<std::string> GetAllDependencies(std::string_view path) const;
  // The content hash of the bundle's file; empty for an unknown path.
  std::string GetAssetBundleHash(std::string_view path) const;

 private:
  std::vector<std::string> paths_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace engine
