#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/scene_reader.h"

namespace engine {

class Asset;
class Engine;
class Scene;
class SceneObject;

enum class LoadSceneMode { Single, Additive };

// A scene file that cannot be loaded. The message names the file, the object path and the
// field where the problem is, e.g. "scenes/Main.json: object 'Canvas/Ok', component 'Image',
// field 'color': expected a Color ([r,g,b] or [r,g,b,a] or "#RRGGBB[AA]"), got 5".
class SceneLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The handle of a background scene load. Progress goes from 0 to 0.9 while the scene is read;
// it stays at 0.9 while activation is held back, and becomes 1 when the scene is live.
class SceneLoadOperation {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowSceneActivation() const { return allowActivation_; }
  void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
  // The loaded scene once done; null before, or when the load failed.
  Scene* scene() const { return scene_; }
  // The load error, if it failed (then isDone is true and scene is null).
  const std::string& error() const { return error_; }

 private:
  friend class SceneManager;
  std::string name_;
  std::filesystem::path file_;
  int buildIndex_ = -1;
  LoadSceneMode mode_ = LoadSceneMode::Single;
  std::int64_t frame_ = 0;  // the frame it was made in: it is first processed in a later one
  float progress_ = 0.0f;
  bool done_ = false;
  bool allowActivation_ = true;
  bool read_ = false;
  Scene* scene_ = nullptr;
  std::string error_;
  SceneContents contents_;  // read, not yet live
};

// Loads scenes from JSON files listed in the build list, and template trees from JSON.
class SceneManager {
 public:
  using LoadedHandler = std::function<void(Scene&, LoadSceneMode)>;
  using AssetResolver = SceneReader::AssetResolver;

  explicit SceneManager(Engine& engine);
  // Loads still pending are cancelled: they end with an error and their read objects are freed.
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // How scene files find the assets they name ({"asset": "name"}). Without a resolver, or when
  // it returns null, the load fails with "no asset named 'name'".
  void SetAssetResolver(AssetResolver resolver) { resolver_ = std::move(resolver); }
  // The resolver set last; empty when none was set. Template objects of asset bundles fall back
  // on it for assets their bundles lack.
  const AssetResolver& assetResolver() const { return resolver_; }

  // Scene files by build index; a scene's name is its file name without extension.
  void SetBuildList(std::vector<std::filesystem::path> files);
  int sceneCountInBuildSettings() const { return static_cast<int>(buildList_.size()); }
  // -1 when the name is not in the build list.
  int BuildIndexOf(std::string_view name) const;

  // Reads and activates a scene now. Single mode makes the new scene the active one and
  // unloads the other loaded scenes (their objects are destroyed at the end of the frame, or of
  // the next frame when called between frames; kept objects stay); Additive mode leaves the
  // active scene as it is. All new objects are in the scene before the first one awakes; those
  // marked "keepAcrossLoads" then move to the kept scene. Throws SceneLoadError for an
  // unknown scene or a file that cannot be read, leaving the loaded scenes as they were.
  Scene& LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  Scene& LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  // Starts a background load: the file is read in the next frame's completion phase, and the
  // scene activates in that phase of the first frame in which activation is allowed (so a load
  // allowed from the start activates in the next frame). Loads activate in the order they were
  // started: one held back holds back those after it. A file that cannot be read ends the
  // operation with an error (also logged). An unknown name throws SceneLoadError at once.
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name,
                                                     LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(int buildIndex,
                                                     LoadSceneMode mode = LoadSceneMode::Single);

  std::string activeSceneName() const;

  // The scene-loaded event, raised after a scene went live (its objects have awoken).
  int AddLoadedHandler(LoadedHandler handler);
  void RemoveLoadedHandler(int id);

  // Reads one object tree in the scene file's object format as a detached template tree.
  // `source` names the origin in error messages. Throws SceneLoadError.
  std::unique_ptr<SceneObject> ReadTemplate(std::string_view json, std::string_view source);

  // Called by the engine in the completion phase of every frame.
  void Update();

 private:
  struct Handler {
    int id;
    LoadedHandler fn;
  };

  // The build list entry for a name or index; throws SceneLoadError when there is none.
  int CheckedIndex(std::string_view name) const;
  int CheckedIndex(int buildIndex) const;
  SceneContents ReadFile(const std::filesystem::path& file) const;
  std::shared_ptr<SceneLoadOperation> StartAsync(int buildIndex, LoadSceneMode mode);
  Scene& Activate(std::string name, int buildIndex, const std::filesystem::path& file,
                  SceneContents contents, LoadSceneMode mode);
  void RaiseLoaded(int sceneHandle, LoadSceneMode mode);
  Scene* LoadedScene(int handle) const;

  Engine& engine_;
  AssetResolver resolver_;
  std::vector<std::filesystem::path> buildList_;
  std::vector<std::shared_ptr<SceneLoadOperation>> pending_;
  std::vector<Handler> handlers_;
  int nextHandlerId_ = 1;
};

}  // namespace engine
