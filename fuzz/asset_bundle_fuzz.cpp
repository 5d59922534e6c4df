// Feeds arbitrary bytes to the bundle reader as a bundle file and, when it opens, loads every
// asset it lists with its own kind and with every other kind, then closes it thoroughly. The same
// bytes are also read as a manifest's JSON form, since inside a bundle that parser is mostly out
// of the mutator's reach. Open and load failures are expected; an exception, a crash or a
// sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_engine.h"
#include "platform/assets/asset_bundle.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/core/engine.h"
#include "platform/render/render_classes.h"

namespace {

constexpr std::string_view kKinds[] = {"TemplateObject", "Texture",    "Sprite",
                                       "AudioClip",      "AudioMixer", "AssetBundleManifest"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto manifest = engine::AssetBundleManifest::Parse(text, error)) {
    const std::vector<std::string>& paths = manifest->GetAllAssetBundles();
    for (std::size_t i = 0; i < paths.size() && i < 16; ++i) {
      manifest->GetAllDependencies(paths[i]);
    }
    manifest->ToJson();
  }

  engine::Engine engine(fuzz::EngineConfig());
  engine::RegisterRenderClasses(engine.classes());
  std::unique_ptr<engine::AssetBundle> bundle = engine::AssetBundle::Open(
      engine, "fuzz.bundle", std::vector<std::uint8_t>(data, data + size), error);
  if (!bundle) return 0;
  for (const std::string& name : bundle->GetAllAssetNames()) {
    bundle->LoadAsset(name, bundle->KindOf(name), &error);
    for (const std::string_view kind : kKinds) bundle->LoadAsset(name, kind, &error);
  }
  engine.Step(0.02);
  bundle->Unload(true);
  return 0;
}
