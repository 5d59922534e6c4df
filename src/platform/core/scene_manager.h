#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class Scene;
class SceneObject;

enum class LoadSceneMode { Single, Additive };

// A scene file that cannot be loaded. The message names the file, the object path and the
// field where the problem is, e.g. "scenes/Main.json: object 'Canvas/Ok', component 'Image',
// field 'color': expected Color".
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
  float progress_ = 0.0f;
  bool done_ = false;
  bool allowActivation_ = true;
  bool read_ = false;
  Scene* scene_ = nullptr;
  std::string error_;
  std::vector<std::unique_ptr<SceneObject>> roots_;  // read, not yet live
};

// Loads scenes from JSON files listed in the build list, and template trees from JSON.
class SceneManager {
 public:
  using LoadedHandler = std::function<void(Scene&, LoadSceneMode)>;

  explicit SceneManager(Engine& engine);
  ~SceneManager();

  // Scene files by build index; a scene's name is its file name without extension.
  void SetBuildList(std::vector<std::filesystem::path> files);
  int sceneCountInBuildSettings() const { return static_cast<int>(buildList_.size()); }
  // -1 when the name is not in the build list.
  int BuildIndexOf(std::string_view name) const;

  // Reads and activates a scene now. Single mode unloads the other loaded scenes (their
  // objects are destroyed at the end of the frame; kept objects stay). Throws SceneLoadError,
  // leaving the loaded scenes as they were.
  Scene& LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  Scene& LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  // Starts a background load: the file is read in the next frame's completion phase, and the
  // scene activates in that phase of the first frame in which activation is allowed (so a load
  // allowed from the start activates in the next frame). An unknown name fails at once.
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

  Scene& Activate(std::string name, int buildIndex, const std::filesystem::path& file,
                  std::vector<std::unique_ptr<SceneObject>> roots, LoadSceneMode mode);

  Engine& engine_;
  std::vector<std::filesystem::path> buildList_;
  std::vector<std::shared_ptr<SceneLoadOperation>> pending_;
  std::vector<Handler> handlers_;
  int nextHandlerId_ = 1;
};

}  // namespace engine
