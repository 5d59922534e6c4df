#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

class AssetBundleRegistry;
class Engine;
class Sprite;
class Texture;

// The kind string of an asset type: T::kKind, or the kind of the render assets that do not
// declare one.
template <class T>
struct AssetKindOf {
  static constexpr std::string_view value = T::kKind;
};
template <>
struct AssetKindOf<Sprite> {
  static constexpr std::string_view value = "Sprite";
};
template <>
struct AssetKindOf<Texture> {
  static constexpr std::string_view value = "Texture";
};

// One bundle file, opened from memory: a ZIP archive with an "index.json" entry listing its
// assets and one entry per asset file.
//
//   {"assets": [
//     {"name": "loadingpanel", "kind": "TemplateObject", "file": "LoadingPanel.json"},
//     {"name": "coin", "kind": "Sprite", "file": "coin.png",
//      "rect": [0, 0, 64, 64], "pivot": [0.5, 0.5], "pixelsPerUnit": 100},
//     {"name": "click", "kind": "AudioClip", "file": "click.wav"},
//     {"name": "main", "kind": "AudioMixer", "file": "Main.mixer.json"},
//     {"name": "assetbundlemanifest", "kind": "AssetBundleManifest", "file": "manifest.json"}]}
//
// Kinds: "TemplateObject" (scene object JSON, one tree), "Texture" and "Sprite" (PNG; a sprite
// without "rect" covers the whole texture), "AudioClip" (WAV or Ogg Vorbis), "AudioMixer" and
// "AssetBundleManifest" (JSON), "Mesh" (glTF 2.0: .glb, or .gltf with embedded buffers). Names
// are stored lower-case and looked up case-insensitively.
//
// Assets are decoded on first load and shared afterwards. While a bundle is open, the template
// objects of any open bundle may name its sprites and textures in {"asset": "name"}: the
// template's own bundle is searched first, then the other open bundles in the order they were
// opened, then the scene manager's resolver. A mesh they name that does not decode is logged
// once and stands in as a placeholder mesh (Mesh::failed), so the template still loads. The open
// bundles are listed in the engine's AssetBundleRegistry service, which also holds the template
// objects taken from them.
//
// A bundle may outlive its engine: once the engine's services are gone it is closed, and its
// template objects are destroyed with the engine. Main thread only.
class AssetBundle {
  struct Passkey {
    explicit Passkey() = default;
  };
  struct State;

 public:
  // Opens the bytes of a bundle file. Returns null and sets `error` to a one-line reason for a
  // truncated or non-ZIP archive, a missing or malformed index, or an index naming a file the
  // archive lacks. `name` is what the bundle is known by in messages (its path).
  static std::unique_ptr<AssetBundle> Open(Engine& engine, std::string name,
                                           std::vector<std::uint8_t> bytes, std::string& error);
  AssetBundle(Passkey, std::unique_ptr<State> state);
  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  const std::string& name() const;
  // Lower-case asset names, in index order.
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view assetName) const;
  // The kind the index gives the asset; empty when the bundle lacks it.
  std::string KindOf(std::string_view assetName) const;

  // The asset `assetName` when the bundle holds it with kind `kind` ("Texture" assets also load
  // as "Sprite", covering the whole texture). Null otherwise, with `error` (when given) set to a
  // one-line reason: missing, another kind, or a file that does not decode.
  std::shared_ptr<Asset> LoadAsset(std::string_view assetName, std::string_view kind,
                                   std::string* error = nullptr);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetName, std::string* error = nullptr) {
    return std::static_pointer_cast<T>(LoadAsset(assetName, AssetKindOf<T>::value, error));
  }

  // Closes the bundle: its assets can no longer be loaded from it. With
  // `unloadAllLoadedObjects` the assets already taken from it are destroyed too (template
  // objects are destroyed); without it they stay alive for whoever holds them, and template
  // objects stay alive until the engine shuts down. Idempotent; the destructor calls
  // Unload(false).
  void Unload(bool unloadAllLoadedObjects);
  bool isUnloaded() const;

 private:
  friend class AssetBundleRegistry;
  // Called by the registry when the engine's services go away.
  void EngineGone();
  // The sprite or texture a template of this bundle names in {"asset": "name"}.
  std::shared_ptr<Asset> ResolveImage(std::string_view assetName);
  std::unique_ptr<State> state_;
};

}  // namespace engine
