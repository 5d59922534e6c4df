#include "apps/pack/bundle_check.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <system_error>

#include "apps/shell/shell_classes.h"
#include "platform/assets/asset_bundle.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/core/engine.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

// A private, freshly made folder below the system's temporary folder, removed with the object:
// the scratch engine's user data root, so that checking bundles leaves no trace in the user's
// own data folder.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      const fs::path candidate =
          (error ? fs::path("/tmp") : base) /
          fmt::format("pusher-pack-{}-{:08x}{:08x}", ::getpid(), random(), random());
      // create_directory fails on an existing name, so the folder is never someone else's.
      std::error_code made;
      if (fs::create_directory(candidate, made) && !made) path_ = candidate;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// An engine with the shell's component classes, its data root in a scratch folder.
struct ScratchEngine {
  ScratchFolder folder;
  std::unique_ptr<engine::Engine> engine;

  ScratchEngine() {
    engine::EngineConfig config;
    config.application.dataRoot = folder.path() / "data";
    config.application.contentDir = folder.path() / "content";
    engine = std::make_unique<engine::Engine>(std::move(config));
    shell::RegisterShellClasses(engine->classes());
  }
  ~ScratchEngine() {
    if (engine) engine->Shutdown();
  }
  ScratchEngine(const ScratchEngine&) = delete;
  ScratchEngine& operator=(const ScratchEngine&) = delete;
};

}  // namespace

std::vector<BundleFault> CheckBundles(const std::vector<std::string>& order,
                                      const BundleFiles& files,
                                      const DependencyList& dependencies) {
  std::vector<BundleFault> faults;
  std::set<std::string> broken;  // bundles found not to open, reported once
  ScratchEngine scratch;
  auto open = [&](const std::string& path) -> std::unique_ptr<engine::AssetBundle> {
    const auto file = files.find(path);
    if (file == files.end() || broken.count(path) != 0) return nullptr;
    std::string why;
    auto bundle = engine::AssetBundle::Open(*scratch.engine, path, file->second, why);
    if (!bundle) {
      broken.insert(path);
      faults.push_back({path, "", why.empty() ? "does not open" : why});
    }
    return bundle;
  };

  for (const std::string& path : order) {
    if (files.count(path) == 0) continue;
    // The dependencies open first, so the bundle's templates find their sprites in them; all
    // close again before the next bundle, which sees only its own.
    std::vector<std::unique_ptr<engine::AssetBundle>> needed;
    for (const std::string& dependency : dependencies(path)) {
      if (auto bundle = open(dependency)) needed.push_back(std::move(bundle));
    }
    const std::unique_ptr<engine::AssetBundle> bundle = open(path);
    if (!bundle) continue;
    for (const std::string& asset : bundle->GetAllAssetNames()) {
      std::string why;
      if (!bundle->LoadAsset(asset, bundle->KindOf(asset), &why)) {
        faults.push_back({path, asset, why.empty() ? "does not load" : why});
      }
    }
  }
  return faults;
}

ManifestContents ReadManifestBundle(const std::vector<std::uint8_t>& bytes) {
  ManifestContents contents;
  ScratchEngine scratch;
  std::string why;
  auto bundle = engine::AssetBundle::Open(*scratch.engine, "StreamingAssets", bytes, why);
  if (!bundle) {
    contents.error = why.empty() ? "does not open" : why;
    return contents;
  }
  const auto manifest = bundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest", &why);
  if (!manifest) {
    contents.error = why.empty() ? "holds no asset \"AssetBundleManifest\"" : why;
    return contents;
  }
  contents.paths = manifest->GetAllAssetBundles();
  for (const std::string& path : contents.paths) {
    contents.allDependencies[path] = manifest->GetAllDependencies(path);
    contents.hashes[path] = manifest->GetAssetBundleHash(path);
  }
  return contents;
}

}  // namespace pack
