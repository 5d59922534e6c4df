/*
 * Turns scene files into live scenes, at once or in the background. LoadScene reads a file into
 * detached contents and hands them to Activate; LoadSceneAsync queues an operation that Update
 * later takes through the same two steps. Activate creates the scene, attaches the objects and
 * raises the loaded event. Awake and the loaded handlers may load or unload scenes meanwhile, so
 * Activate finds the scene by handle and kept objects by id after each of these calls.
 */
#include "platform/core/scene_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "core"

namespace engine {

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

// Callers may hold an operation after the manager is gone, and a SceneObject's destructor calls
// its engine, so objects read but not yet live are freed here.
SceneManager::~SceneManager() {
  for (const auto& op : pending_) {
    op->contents_.roots.clear();
    op->done_ = true;
    op->error_ = fmt::format("{}: the engine shut down before the scene loaded", op->name_);
  }
}

void SceneManager::SetBuildList(std::vector<std::filesystem::path> files) {
  buildList_ = std::move(files);
}

int SceneManager::BuildIndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < buildList_.size(); ++i) {
    // The first match wins: with "a/Main.json" at 0 and "b/Main.json" at 2, "Main" gives 0, and
    // the second is reachable by index alone.
    if (buildList_[i].stem() == name) return static_cast<int>(i);
  }
  return -1;
}

int SceneManager::CheckedIndex(std::string_view name) const {
  const int index = BuildIndexOf(name);
  if (index < 0) throw SceneLoadError(fmt::format("no scene named '{}' in the build list", name));
  return index;
}

int SceneManager::CheckedIndex(int buildIndex) const {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    throw SceneLoadError(fmt::format("no scene with build index {} in the build list (it has {})",
                                     buildIndex, buildList_.size()));
  }
  return buildIndex;
}

SceneContents SceneManager::ReadFile(const std::filesystem::path& file) const {
  const std::string source = file.generic_string();
  std::error_code ec;
  // The error_code overload does not throw for a failed lookup, so the caller gets a
  // SceneLoadError, the type Update catches.
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw SceneLoadError(fmt::format("{}: cannot read the scene file: {}", source,
                                     ec ? ec.message() : "no such file"));
  }
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file passes this test and reaches the reader as empty text.
  if (!in.is_open() || in.bad()) {
    throw SceneLoadError(fmt::format("{}: cannot read the scene file: {}", source,
                                     std::generic_category().message(errno)));
  }
  return SceneReader(engine_, resolver_).ReadScene(text, source);
}

Scene& SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  return LoadScene(CheckedIndex(name), mode);
}

Scene& SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
  const std::filesystem::path& file =
      buildList_[static_cast<std::size_t>(CheckedIndex(buildIndex))];
  // Reading comes before Activate makes or unloads a scene, so an error here leaves them alone.
  SceneContents contents = ReadFile(file);
  return Activate(file.stem().string(), buildIndex, file, std::move(contents), mode);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name,
                                                                 LoadSceneMode mode) {
  return StartAsync(CheckedIndex(name), mode);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(int buildIndex,
                                                                 LoadSceneMode mode) {
  return StartAsync(CheckedIndex(buildIndex), mode);
}

std::shared_ptr<SceneLoadOperation> SceneManager::StartAsync(int buildIndex, LoadSceneMode mode) {
  auto op = std::make_shared<SceneLoadOperation>();
  // Copied, so replacing the build list later does not affect this load.
  op->file_ = buildList_[static_cast<std::size_t>(buildIndex)];
  op->name_ = op->file_.stem().string();
  op->buildIndex_ = buildIndex;
  op->mode_ = mode;
  op->frame_ = engine_.time().frameCount();
  pending_.push_back(op);
  return op;
}

// An operation is read once and activated in the same pass if allowed. Example: A is held and B
// follows it. Both are read and stand at 0.9; B waits although it is allowed. Once A is allowed,
// the next pass activates A, then B.
void SceneManager::Update() {
  const std::int64_t frame = engine_.time().frameCount();
  bool held = false;
  // By index, holding a copy: loaded handlers may start more loads.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    std::shared_ptr<SceneLoadOperation> op = pending_[i];
    if (op->frame_ >= frame) break;  // this one and all after it were made in this frame
    if (op->done_) continue;
    if (!op->read_) {
      try {
        op->contents_ = ReadFile(op->file_);
        op->read_ = true;
        op->progress_ = 0.9f;
      } catch (const SceneLoadError& e) {
        op->error_ = e.what();
        op->done_ = true;
        ENGINE_LOG_ERROR(engine_.log(), "scene '{}' failed to load: {}", op->name_, e.what());
        // The held flag stays as it was, so a failed read does not block the loads after it.
        continue;
      }
    }
    if (held || !op->allowActivation_) {
      held = true;
      continue;
    }
    // Activate throws when an Awake or a handler has unloaded the scene; scene_ then stays null
    // and progress_ stays at 0.9.
    try {
      op->scene_ =
          &Activate(op->name_, op->buildIndex_, op->file_, std::move(op->contents_), op->mode_);
      op->progress_ = 1.0f;
    } catch (const SceneLoadError& e) {
      op->error_ = e.what();
      ENGINE_LOG_ERROR(engine_.log(), "scene '{}' failed to load: {}", op->name_, e.what());
    }
    // Set after Activate returns, so loaded handlers still see isDone as false.
    op->done_ = true;
  }
  // Removal waits until the loop is over, because the loop indexes pending_.
  std::erase_if(pending_, [](const auto& op) { return op->done_; });
}

Scene* SceneManager::LoadedScene(int handle) const {
  for (const auto& scene : engine_.loadedScenes()) {
    if (scene->handle() == handle) return scene.get();
  }
  return nullptr;
}

Scene& SceneManager::Activate(std::string name, int buildIndex, const std::filesystem::path& file,
                              SceneContents contents, LoadSceneMode mode) {
  Scene& scene = engine_.NewScene(name, buildIndex, file.generic_string());
  const int handle = scene.handle();
  if (mode == LoadSceneMode::Single) {
    engine_.SetActiveScene(scene);
    // Collected first, so that unloading cannot change the list under the loop.
    std::vector<Scene*> others;
    for (const auto& s : engine_.loadedScenes()) {
      if (s.get() != &scene) others.push_back(s.get());
    }
    for (Scene* s : others) engine_.UnloadScene(*s);
  }
  // Awake runs inside AttachRoots and may do anything, including loading another scene over
  // this one: objects are kept by id and the scene is looked up again before each use.
  std::vector<std::unique_ptr<SceneObject>> roots;
  std::vector<int> kept;
  for (SceneRoot& root : contents.roots) {
    // The id is taken before the move below empties root.object.
    if (root.keepAcrossLoads) kept.push_back(root.object->instanceId());
    roots.push_back(std::move(root.object));
  }
  engine_.AttachRoots(std::move(roots), scene);
  if (LoadedScene(handle) == nullptr) {
    throw SceneLoadError(
        fmt::format("{}: the scene was unloaded while it was loading", file.generic_string()));
  }
  for (int id : kept) {
    SceneObject* object = engine_.ObjectById(id);
    if (object != nullptr && !object->destroyed()) engine_.KeepAcrossLoads(*object);
  }
  RaiseLoaded(handle, mode);
  Scene* loaded = LoadedScene(handle);
  if (loaded == nullptr) {
    throw SceneLoadError(
        fmt::format("{}: a scene-loaded handler unloaded the scene again", file.generic_string()));
  }
  return *loaded;
}

std::string SceneManager::activeSceneName() const {
  return engine_.activeScene().name();
}

int SceneManager::AddLoadedHandler(LoadedHandler handler) {
  // Ids count up and are not reused, so an old id cannot remove a newer handler.
  const int id = nextHandlerId_++;
  handlers_.push_back({id, std::move(handler)});
  return id;
}

void SceneManager::RemoveLoadedHandler(int id) {
  std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
}

void SceneManager::RaiseLoaded(int sceneHandle, LoadSceneMode mode) {
  // Handlers may add or remove handlers: those present now are called, unless removed first.
  // They may also load scenes, so the scene is looked up again before each call.
  std::vector<int> ids;
  for (const Handler& h : handlers_) ids.push_back(h.id);
  // Example: handlers 1, 2 and 3 are present; 1 removes 2 and adds 4. Then 3 is called, 2 and 4
  // are not.
  for (int id : ids) {
    Scene* scene = LoadedScene(sceneHandle);
    if (scene == nullptr) return;
    auto it = std::find_if(handlers_.begin(), handlers_.end(),
                           [id](const Handler& h) { return h.id == id; });
    if (it == handlers_.end()) continue;
    LoadedHandler fn = it->fn;  // a copy: the handler may remove itself
    // A std::exception from one handler is logged, and the loop goes on to the next.
    try {
      fn(*scene, mode);
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(engine_.log(), "scene-loaded handler failed for '{}': {}", scene->name(),
                           e.what());
    }
  }
}

std::unique_ptr<SceneObject> SceneManager::ReadTemplate(std::string_view json,
                                                        std::string_view source) {
  // The reader is made per call and gets the resolver set last.
  return SceneReader(engine_, resolver_).ReadTemplate(json, source);
}

}  // namespace engine
