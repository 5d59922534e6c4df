#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset_bundle.h"
#include "platform/core/routine.h"
#include "platform/framework/framework_component.h"
#include "platform/meta/value.h"
#include "platform/script/script_function.h"
#include "script/asset_bundle_info.h"
#include "script/load_asset_request.h"

namespace engine {
class AssetBundleManifest;
class AssetBundleRequest;
class SceneObject;
}  // namespace engine

// The manager of the game's asset bundles, registered as "ResourceManager".
//
// Initialize reads the manifest bundle ("StreamingAssets") and its "AssetBundleManifest" asset
// once. From then on short bundle names ("Hall") resolve to the manifest's paths
// ("ui/hall.bundle"), and the Load* members read a bundle together with everything it depends
// on, keep one record per loaded bundle with a holder count, and hand the requested assets to a
// script function or a shell callback. Several requests for one bundle made while it loads share
// that load and are served in the order they were made. Bundle files are read one at a time.
//
// Where a bundle is read from: the data directory (Util::DataPath, where downloaded and
// extracted content lives) when it holds the file, the packaged content otherwise. Bundles other
// than the manifest go through the engine's hash-keyed bundle cache, so an unchanged bundle is
// not read from its source twice.
//
// Counts: a bundle read from its file starts at 1; a loaded bundle gains 1 each time a bundle
// that needs it is loaded for the first time; asking again for a loaded bundle changes nothing;
// each UnloadAssetBundle takes 1 from the bundle and from each dependency recorded for it, and a
// bundle whose count reaches 0 is closed (unless a load for it is under way). With
// AppConst::DevMode nothing is ever unloaded.
//
// Loads complete asynchronously, except that a request for a bundle that is already loaded is
// served before the Load* call returns. A bundle that cannot be read is logged ("AB <url>
// error: <reason>", then "OnLoadAsset--->>><path>") and its pending requests are dropped
// without a callback. Main thread only.
//
// Initialize and IsInitialized are virtual so that a test can register its own manager under
// "ResourceManager" before the startup command runs.
class ResourceManager : public engine::Manager {
 public:
  ResourceManager();
  ~ResourceManager() override;

  // Sets the download base URL to Util::DataPathURL, then loads the manifest bundle
  // `manifestName` (the shell passes "StreamingAssets") and its "AssetBundleManifest" asset. When
  // the manifest arrives the manager becomes initialised; `initOK` (may be null) is called once
  // the load has delivered, whether or not it held a manifest. It is not called when the
  // manifest bundle cannot be read.
  virtual void Initialize(const std::string& manifestName, std::function<void()> initOK);
  virtual bool IsInitialized() const { return isInitialized_; }
  void SetIsInitialized(bool initialized) { isInitialized_ = initialized; }
  bool IsManifestLoaded() const { return m_AssetBundleManifest != nullptr; }

  // The loads. `abName` is resolved with GetRealAssetPath; an unresolvable name logs
  // "GetRealAssetPath Error:>>" + the name and throws std::invalid_argument. Template objects are
  // delivered as their root scene object (scripts copy them with Instantiate), other assets as
  // std::shared_ptr<engine::Asset> values.
  void LoadTemplate(std::string_view abName, std::vector<std::string> assetNames,
                    engine::ScriptFunction func);
  void LoadSprite(std::string_view abName, std::vector<std::string> assetNames,
                  engine::ScriptFunction func);
  void LoadAudioClip(std::string_view abName, const std::string& assetName,
                     engine::ScriptFunction func);
  void LoadAudioClip(std::string_view abName, std::vector<std::string> assetNames,
                     engine::ScriptFunction func);
  void LoadAudioClip(std::string_view abName, const std::string& assetName,
                     LoadedAssetsCallback func);
  void LoadAudioClip(std::string_view abName, std::vector<std::string> assetNames,
                     LoadedAssetsCallback func);
  void LoadAudioMixer(std::string_view abName, std::vector<std::string> assetNames,
                      LoadedAssetsCallback func);

  // The one step behind every load, for assets of type T (any asset class with a kind).
  template <class T>
  void LoadAsset(std::string_view abName, std::vector<std::string> assetNames,
                 LoadedAssetsCallback action, engine::ScriptFunction func) {
    LoadAssetOfKind(engine::AssetKindOf<T>::value, abName, std::move(assetNames), std::move(action),
                    std::move(func));
  }

  // The manifest path for a bundle name: "StreamingAssets" unchanged; otherwise the name
  // lower-cased with ".bundle" appended unless it ends with it, and then, for a name with a "/",
  // that path itself, or else the first manifest path (in manifest order) ending with it.
  // Nothing, with the error line "GetRealAssetPath Error:>>" + the name, when no path fits, and
  // for a path that could leave the bundle folders (a ".." or empty part, a leading "/", a "\"
  // or a ":").
  std::optional<std::string> GetRealAssetPath(std::string_view abName) const;

  // The record under exactly `abName`; null when there is none, or when a dependency recorded
  // for it is not loaded.
  std::shared_ptr<AssetBundleInfo> GetLoadedAssetBundle(std::string_view abName) const;
  // The record under exactly `abName`, dependencies or not; null when there is none.
  std::shared_ptr<AssetBundleInfo> GetLoadAssetBundleForUnload(std::string_view abName) const;
  // The template object `assetName` (looked up lower-cased) of the loaded bundle
  // `assetbundle_name` + ".bundle", taken synchronously; null with an error line when the bundle
  // is not loaded or lacks the asset.
  engine::SceneObject* LoadTemplateOnLoadedAssertBundle(std::string_view assetbundle_name,
                                                        std::string_view assetName);

  // Releases the bundle `abName` (resolved as for a load) and then each dependency recorded for
  // it, forgetting that record. `isThorough` also destroys what was taken from a bundle that
  // closes. Does nothing with AppConst::DevMode. An unresolvable name releases nothing.
  void UnloadAssetBundle(std::string_view abName, bool isThorough);
  // Logs one message with a line "<path>  <count>" per loaded bundle.
  void PrintLoadedAssertBundleNames();

  // The quit handler: unloads (thoroughly) every loaded bundle except the manifest bundle,
  // clears m_assets and runs a script collection. GameManager calls it from its own quit
  // handler, and the engine's quit event reaches the manager too; a second run only releases
  // what the first one left loaded.
  void OnApplicationQuit() override;

  // Where bundles found in the data directory are read from; Initialize sets it to
  // Util::DataPathURL. A build that serves its data directory from elsewhere can point it there.
  const std::string& baseDownloadingURL() const { return m_BaseDownloadingURL; }
  void SetBaseDownloadingURL(std::string url) { m_BaseDownloadingURL = std::move(url); }
  // Every bundle path of the manifest, in its order (empty before initialisation).
  const std::vector<std::string>& allManifest() const { return m_AllManifest; }
  const std::shared_ptr<engine::AssetBundleManifest>& manifest() const {
    return m_AssetBundleManifest;
  }
  // Whether a load for `path` is under way (requests are pending for it).
  bool IsLoading(std::string_view path) const;
  // True while a bundle file is being read.
  bool isDependenceLoading() const { return m_IsDependenceLoading; }

  // Script-visible state. m_Dependencies: the complete dependency list recorded for each loaded
  // bundle that has dependencies. m_LoadedAssetBundles: the loaded bundles by path. m_assets:
  // for scripts' own use; the manager only clears it at quit.
  std::map<std::string, std::vector<std::string>> m_Dependencies;
  std::map<std::string, std::shared_ptr<AssetBundleInfo>> m_LoadedAssetBundles;
  std::map<std::string, engine::Value> m_assets;

 private:
  void LoadAssetOfKind(std::string_view kind, std::string_view abName,
                       std::vector<std::string> assetNames, LoadedAssetsCallback action,
                       engine::ScriptFunction func);
  // The asset routine: makes sure the bundle is loaded, then serves its pending requests.
  engine::Routine OnLoadAsset(std::string path);
  // The bundle routine: loads the dependencies of `path`, then reads `path` itself once no other
  // read is under way. `asDependency` marks a read made for a bundle that needs it.
  engine::Routine OnLoadAssetBundle(std::string path, std::string kind, bool asDependency);
  // Records what a finished read brought.
  void OnBundleRead(const std::string& path, engine::AssetBundleRequest& request);
  std::string BundleUrl(const std::string& path) const;
  void Serve(AssetBundleInfo& info, LoadAssetRequest& request);
  // Releases exactly `path` and then its recorded dependencies.
  void UnloadPath(const std::string& path, bool isThorough);
  void Release(const std::string& path, bool isThorough);

  std::string m_BaseDownloadingURL;
  bool isInitialized_ = false;
  std::vector<std::string> m_AllManifest;
  std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
  std::map<std::string, std::vector<LoadAssetRequest>> m_LoadRequests;
  bool m_IsDependenceLoading = false;
};
