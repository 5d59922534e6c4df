#include "script/resource_manager.h"

#include <stdexcept>
#include <utility>

#include "common/app_const.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/asset_bundle_request.h"
#include "platform/assets/template_object.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/core/ascii.h"
#include "platform/core/engine.h"
#include "platform/render/sprite.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

// A bundle path given by name stays inside the bundle folders: relative, no ".." or empty
// parts, no drive or other separator.
bool IsPlainBundlePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos) {
    return false;
  }
  // The bound is <= so that an empty last part is seen too. For "ui/" the second pass starts at 3,
  // equal to the size, finds an empty part and refuses the path; for "ui/hall.bundle" the start
  // reaches 15, past the size of 14, and the loop ends.
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// An asset as the load callbacks receive it.
engine::Value Deliverable(std::shared_ptr<engine::Asset> asset) {
  // A missing asset becomes an empty value rather than being left out, so the list Serve builds
  // stays aligned with the requested names.
  if (!asset) return {};
  if (asset->kind() == engine::TemplateObject::kKind) {
    engine::SceneObject* root = static_cast<engine::TemplateObject&>(*asset).root();
    if (root == nullptr) return {};
    return engine::Value(root);
  }
  return engine::Value(std::move(asset));
}

}  // namespace

ResourceManager::ResourceManager() = default;

ResourceManager::~ResourceManager() = default;

void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
  // Set before the load starts, because BundleUrl builds the manifest's own address from it.
  m_BaseDownloadingURL = Util::DataPathURL(engine());
  // The manifest takes the ordinary load path. Its name resolves although m_AllManifest is still
  // empty, since GetRealAssetPath passes AppConst::AssetDir through unchanged; another short name
  // would throw here.
  LoadAsset<engine::AssetBundleManifest>(
      manifestName, {"AssetBundleManifest"},
      [this, manifestName, initOK = std::move(initOK)](const engine::ValueList& objects) {
        if (!objects.empty()) {
          // One name was requested, so the list has one entry. It is an empty value when the
          // bundle lacks the asset, and then get_if or the cast yields null and the error branch
          // runs.
          const auto* asset = objects.front().get_if<std::shared_ptr<engine::Asset>>();
          auto manifest =
              asset ? std::dynamic_pointer_cast<engine::AssetBundleManifest>(*asset) : nullptr;
          if (manifest) {
            m_AssetBundleManifest = std::move(manifest);
            m_AllManifest = m_AssetBundleManifest->GetAllAssetBundles();
            isInitialized_ = true;
          } else {
            ENGINE_LOG_ERROR(engine().log(), "ResourceManager: '{}' holds no bundle manifest",
                             manifestName);
          }
        }
        if (initOK) initOK();
      },
      {});
}

void ResourceManager::LoadTemplate(std::string_view abName, std::vector<std::string> assetNames,
                                   engine::ScriptFunction func) {
  // The wrappers fill one of the two callback slots and leave the other empty; Serve calls
  // whichever is set.
  LoadAsset<engine::TemplateObject>(abName, std::move(assetNames), nullptr, std::move(func));
}

void ResourceManager::LoadSprite(std::string_view abName, std::vector<std::string> assetNames,
                                 engine::ScriptFunction func) {
  LoadAsset<engine::Sprite>(abName, std::move(assetNames), nullptr, std::move(func));
}

void ResourceManager::LoadAudioClip(std::string_view abName, const std::string& assetName,
                                    engine::ScriptFunction func) {
  LoadAsset<engine::AudioClip>(abName, {assetName}, nullptr, std::move(func));
}

void ResourceManager::LoadAudioClip(std::string_view abName, std::vector<std::string> assetNames,
                                    engine::ScriptFunction func) {
  LoadAsset<engine::AudioClip>(abName, std::move(assetNames), nullptr, std::move(func));
}

void ResourceManager::LoadAudioClip(std::string_view abName, const std::string& assetName,
                                    LoadedAssetsCallback func) {
  LoadAsset<engine::AudioClip>(abName, {assetName}, std::move(func), {});
}

void ResourceManager::LoadAudioClip(std::string_view abName, std::vector<std::string> assetNames,
                                    LoadedAssetsCallback func) {
  LoadAsset<engine::AudioClip>(abName, std::move(assetNames), std::move(func), {});
}

void ResourceManager::LoadAudioMixer(std::string_view abName, std::vector<std::string> assetNames,
                                     LoadedAssetsCallback func) {
  LoadAsset<engine::AudioMixer>(abName, std::move(assetNames), std::move(func), {});
}

void ResourceManager::LoadAssetOfKind(std::string_view kind, std::string_view abName,
                                      std::vector<std::string> assetNames,
                                      LoadedAssetsCallback action, engine::ScriptFunction func) {
  // Resolved before anything is queued, so a bad name throws without leaving a queue that no
  // routine would serve.
  std::optional<std::string> path = GetRealAssetPath(abName);
  if (!path) {
    throw std::invalid_argument("ResourceManager: no bundle for the name '" + std::string(abName) +
                                "'");
  }
  LoadAssetRequest request{std::string(kind), std::move(assetNames), std::move(func),
                           std::move(action)};
  // An existing queue means a routine is already running for this path. Joining it is enough, and
  // starting a second routine would serve the same queue twice.
  if (auto it = m_LoadRequests.find(*path); it != m_LoadRequests.end()) {
    it->second.push_back(std::move(request));
    return;
  }
  // The request must be queued before the routine starts: OnLoadAsset takes the asset kind from
  // the front of the queue and can serve it before StartRoutine returns.
  m_LoadRequests[*path].push_back(std::move(request));
  StartRoutine(OnLoadAsset(*path));
}

std::optional<std::string> ResourceManager::GetRealAssetPath(std::string_view abName) const {
  // Compared before lower-casing, so the manifest name must match in exact case.
  if (abName == AppConst::AssetDir) return std::string(abName);
  // For example "Hall" becomes "hall.bundle", which matches the manifest path "ui/hall.bundle",
  // while "UI/Hall" becomes "ui/hall.bundle" and skips the search.
  std::string name = engine::AsciiLower(abName);
  if (!name.ends_with(AppConst::ExtName)) name += AppConst::ExtName;
  if (name.find('/') != std::string::npos) {
    // A name with a slash is not looked up in the manifest, so it resolves before the manifest is
    // there, and an unlisted one fails later, at the read. A refused path falls through to the
    // error line below.
    if (IsPlainBundlePath(name)) return name;
  } else {
    for (const std::string& path : m_AllManifest) {
      if (path.ends_with(name)) return path;
    }
  }
  ENGINE_LOG_ERROR(engine().log(), "GetRealAssetPath Error:>>{}", name);
  return std::nullopt;
}

std::shared_ptr<AssetBundleInfo> ResourceManager::GetLoadedAssetBundle(
    std::string_view abName) const {
  std::shared_ptr<AssetBundleInfo> info = GetLoadAssetBundleForUnload(abName);
  if (!info) return nullptr;
  // The recorded list is complete, so one level of look-ups covers indirect dependencies as well.
  if (auto deps = m_Dependencies.find(std::string(abName)); deps != m_Dependencies.end()) {
    for (const std::string& dependency : deps->second) {
      if (!GetLoadAssetBundleForUnload(dependency)) return nullptr;
    }
  }
  return info;
}

std::shared_ptr<AssetBundleInfo> ResourceManager::GetLoadAssetBundleForUnload(
    std::string_view abName) const {
  auto it = m_LoadedAssetBundles.find(std::string(abName));
  return it == m_LoadedAssetBundles.end() ? nullptr : it->second;
}

bool ResourceManager::IsLoading(std::string_view path) const {
  // Tests for a request queue, not for a read. A bundle being read purely as a dependency has no
  // queue and gives false.
  return m_LoadRequests.find(std::string(path)) != m_LoadRequests.end();
}

// The path is taken by value because the coroutine outlives the caller's string; a reference would
// dangle after the first suspension.
engine::Routine ResourceManager::OnLoadAsset(std::string path) {
  std::shared_ptr<AssetBundleInfo> info = GetLoadedAssetBundle(path);
  if (!info) {
    std::string kind;
    if (auto it = m_LoadRequests.find(path); it != m_LoadRequests.end() && !it->second.empty()) {
      // The kind of the first request decides for the whole load, and matters in OnLoadAssetBundle
      // for telling the manifest from other bundles.
      kind = it->second.front().assetType;
    }
    engine::Routine load = OnLoadAssetBundle(path, std::move(kind), false);
    co_await std::move(load);
    // The bundle routine returns no result, so success is judged by whether the record and its
    // dependencies are now there.
    info = GetLoadedAssetBundle(path);
    if (!info) {
      // Dropping the queue lets a later request start a fresh load instead of joining one that has
      // ended.
      m_LoadRequests.erase(path);
      ENGINE_LOG_ERROR(engine().log(), "OnLoadAsset--->>>{}", path);
      co_return;
    }
  }
  // Requests added by a callback while this runs are served in the same pass.
  for (std::size_t i = 0;; ++i) {
    // Looked up again on each pass, since a callback may have changed the map or grown the vector.
    // With two requests queued and the first callback adding a third, the size becomes 3 and the
    // third is served at index 2.
    auto it = m_LoadRequests.find(path);
    if (it == m_LoadRequests.end() || i >= it->second.size()) break;
    // Moved out before serving: a push_back made by the callback can reallocate the vector and
    // invalidate a reference into it.
    LoadAssetRequest request = std::move(it->second[i]);
    Serve(*info, request);
  }
  // Erased after the last callback, so IsLoading holds throughout and an unload made from a
  // callback does not close the bundle in mid-delivery.
  m_LoadRequests.erase(path);
}

void ResourceManager::Serve(AssetBundleInfo& info, LoadAssetRequest& request) {
  engine::ValueList assets;
  assets.reserve(request.assetNames.size());
  for (const std::string& name : request.assetNames) {
    std::shared_ptr<engine::Asset> asset;
    // A name the bundle does not contain is delivered as an empty value without a message; a
    // warning is logged when the asset is there but fails to load.
    if (info.m_AssetBundle && info.m_AssetBundle->Contains(name)) {
      std::string error;
      asset = info.m_AssetBundle->LoadAsset(name, request.assetType, &error);
      if (!asset) ENGINE_LOG_WARNING(engine().log(), "ResourceManager: {}", error);
    }
    assets.push_back(Deliverable(std::move(asset)));
  }
  if (request.sharpFunc) {
    LoadedAssetsCallback action = std::move(request.sharpFunc);
    request.sharpFunc = nullptr;
    // A standard exception from one callback is logged and stops there, so the routine goes on to
    // the remaining requests and still erases the queue.
    try {
      action(assets);
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(engine().log(), "ResourceManager: a load callback failed: {}", e.what());
    }
  }
  if (request.luaFunc) {
    // The script function receives the whole list as a single argument. The list is moved into it,
    // so this has to come after the shell callback.
    request.luaFunc.CallOnce({engine::Value(std::move(assets))});
    request.luaFunc = {};
  }
}

std::string ResourceManager::BundleUrl(const std::string& path) const {
  // The parts are joined without a separator, so both base addresses and the data path must end
  // with one.
  if (Util::IsFileExist(Util::DataPath(engine()) + path)) return m_BaseDownloadingURL + path;
  return Util::AppContentPathURL(engine()) + path;
}

engine::Routine ResourceManager::OnLoadAssetBundle(std::string path, std::string kind,
                                                   bool asDependency) {
  const std::string url = BundleUrl(path);
  // The manifest is read directly, without the cache, because the hashes that key the cache are in
  // the manifest itself.
  if (kind == engine::AssetBundleManifest::kKind) {
    std::shared_ptr<engine::AssetBundleRequest> request =
        engine::AssetBundleRequest::Read(engine(), url, path);
    auto done = [request] { return request->isDone(); };
    co_await engine::WaitUntil(done);
    OnBundleRead(path, *request);
    co_return;
  }

  // A dependency's own dependencies come before it in the complete list of the bundle that
  // needs it, so they are loaded and counted there.
  std::vector<std::string> deps;
  if (m_AssetBundleManifest && !asDependency) {
    deps = m_AssetBundleManifest->GetAllDependencies(path);
  }
  // Dependencies are counted once per record in m_Dependencies. If hall needs common and font and
  // common is loaded with count 1, common goes to 2 and font is read and starts at 1; asking for
  // hall again skips the block.
  if (!deps.empty() && m_Dependencies.find(path) == m_Dependencies.end()) {
    m_Dependencies[path] = deps;
    for (const std::string& dependency : deps) {
      if (std::shared_ptr<AssetBundleInfo> loaded = GetLoadAssetBundleForUnload(dependency)) {
        loaded->IncreaseRefCnt();
      } else if (!IsLoading(dependency)) {
        engine::Routine load = OnLoadAssetBundle(dependency, kind, true);
        co_await std::move(load);
      }
    }
  }

  while (m_IsDependenceLoading) co_await engine::FixedStep{};

  // Loaded by another routine meanwhile: a record is never replaced. A dependency loaded that
  // way still gains the holder it came for.
  if (std::shared_ptr<AssetBundleInfo> loaded = GetLoadAssetBundleForUnload(path)) {
    if (asDependency) loaded->IncreaseRefCnt();
    co_return;
  }
  // No suspension lies between the wait loop's last test and this line, so on the one main thread
  // the flag works as a lock and two waiting routines cannot both pass.
  m_IsDependenceLoading = true;
  const std::string hash =
      m_AssetBundleManifest ? m_AssetBundleManifest->GetAssetBundleHash(path) : std::string();
  std::shared_ptr<engine::AssetBundleRequest> request =
      engine::AssetBundleRequest::ReadCached(engine(), url, path, hash);
  auto done = [request] { return request->isDone(); };
  co_await engine::WaitUntil(done);
  OnBundleRead(path, *request);
  // Cleared after OnBundleRead, so the next waiting routine already finds the record. A failed
  // read gets here too; otherwise later reads would wait forever.
  m_IsDependenceLoading = false;
}

void ResourceManager::OnBundleRead(const std::string& path, engine::AssetBundleRequest& request) {
  if (!request.error().empty()) {
    ENGINE_LOG_ERROR(engine().log(), "AB {} error: {}", request.url(), request.error());
  }
  std::unique_ptr<engine::AssetBundle> bundle = request.TakeBundle();
  // No record is made for a failed read, and that absence is how OnLoadAsset notices the failure.
  if (!bundle) return;
  auto [it, added] =
      m_LoadedAssetBundles.try_emplace(path, std::make_shared<AssetBundleInfo>(std::move(bundle)));
  // An existing record keeps its count, and the newly made one is discarded with its bundle.
  if (added) it->second->IncreaseRefCnt();
}

engine::SceneObject* ResourceManager::LoadTemplateOnLoadedAssertBundle(
    std::string_view assetbundle_name, std::string_view assetName) {
  std::shared_ptr<AssetBundleInfo> info =
      GetLoadAssetBundleForUnload(std::string(assetbundle_name) + AppConst::ExtName);
  if (!info || !info->m_AssetBundle) {
    ENGINE_LOG_ERROR(engine().log(), "assertbundle不存在:{}", assetbundle_name);
    return nullptr;
  }
  const std::string name = engine::AsciiLower(assetName);
  if (!info->m_AssetBundle->Contains(name)) {
    ENGINE_LOG_ERROR(engine().log(), "assertbundle{}中,找不到asset:{}", assetbundle_name, name);
    return nullptr;
  }
  std::string error;
  auto object = info->m_AssetBundle->LoadAsset<engine::TemplateObject>(name, &error);
  if (!object) {
    ENGINE_LOG_WARNING(engine().log(), "ResourceManager: {}", error);
    return nullptr;
  }
  return object->root();
}

void ResourceManager::UnloadAssetBundle(std::string_view abName, bool isThorough) {
  if (AppConst::DevMode) return;
  std::optional<std::string> path = GetRealAssetPath(abName);
  if (!path) return;
  UnloadPath(*path, isThorough);
}

void ResourceManager::UnloadPath(const std::string& path, bool isThorough) {
  if (AppConst::DevMode) return;
  Release(path, isThorough);
  if (auto deps = m_Dependencies.find(path); deps != m_Dependencies.end()) {
    // The list is moved out and its record erased before the releases, so a later unload does not
    // take from the dependencies twice and a later load counts them anew. If hall and lobby share
    // common at count 2, unloading hall leaves common at 1.
    const std::vector<std::string> dependencies = std::move(deps->second);
    m_Dependencies.erase(deps);
    for (const std::string& dependency : dependencies) Release(dependency, isThorough);
  }
}

void ResourceManager::Release(const std::string& path, bool isThorough) {
  auto it = m_LoadedAssetBundles.find(path);
  if (it == m_LoadedAssetBundles.end() || !it->second) return;
  it->second->DecreaseRefCnt();
  // The count has dropped by now even if the bundle stays open because requests are still pending
  // for it.
  if (!it->second->CanRelease() || IsLoading(path)) return;
  std::shared_ptr<AssetBundleInfo> info = std::move(it->second);
  // The record leaves the map before the bundle is closed, so look-ups cannot return a closed
  // bundle; the local share keeps the record alive for the Unload call.
  m_LoadedAssetBundles.erase(it);
  if (info->m_AssetBundle) info->m_AssetBundle->Unload(isThorough);
}

void ResourceManager::PrintLoadedAssertBundleNames() {
  std::string text;
  for (const auto& [path, info] : m_LoadedAssetBundles) {
    if (!text.empty()) text += '\n';
    text += path + "  " + std::to_string(info ? info->m_referencedCount : 0);
  }
  ENGINE_LOG_INFO(engine().log(), "{}", text);
}

void ResourceManager::OnApplicationQuit() {
  // Paths are collected first because UnloadPath erases from the map being walked. A path already
  // closed as another bundle's dependency is simply not found by Release.
  std::vector<std::string> paths;
  for (const auto& [path, info] : m_LoadedAssetBundles) {
    if (path.find(AppConst::AssetDir) == std::string::npos) paths.push_back(path);
  }
  // By exact path: resolving a path again could pick another bundle ending with the same name.
  for (const std::string& path : paths) UnloadPath(path, true);
  // Cleared before the collection so that it can reclaim what was held by this map alone.
  m_assets.clear();
  Util::ClearMemory(engine());
}
