#pragma once

// Opens bundle files and loads every asset in them, the way the game will: each bundle with its
// dependencies open beside it, so that its template objects find the sprites those hold. The
// template objects are built on an engine that knows every component class the shell's content
// names.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pack {

// One bundle that does not open (`asset` empty) or one asset that does not load.
struct BundleFault {
  std::string bundle;
  std::string asset;  // lower-case, as the bundle's index holds it
  std::string why;
};

// The bundle files to check by path, and every bundle a path needs (deepest first).
using BundleFiles = std::map<std::string, std::vector<std::uint8_t>>;
using DependencyList = std::function<std::vector<std::string>(const std::string& path)>;

// Checks the bundles of `order` (paths without a file in `files` are skipped) and returns the
// faults in that order. A dependency that does not open is reported once, as its own fault; the
// assets that needed it then fail to load and are reported as well.
std::vector<BundleFault> CheckBundles(const std::vector<std::string>& order,
                                      const BundleFiles& files, const DependencyList& dependencies);

// What a manifest bundle lists; `error` is empty when it opened and held its manifest.
struct ManifestContents {
  std::vector<std::string> paths;  // in build order
  std::map<std::string, std::vector<std::string>> allDependencies;
  std::map<std::string, std::string> hashes;
  std::string error;
};

// Opens the bytes of a manifest bundle and reads its asset "AssetBundleManifest".
ManifestContents ReadManifestBundle(const std::vector<std::uint8_t>& bytes);

}  // namespace pack
