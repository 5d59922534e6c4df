#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/screen.h"
#include "platform/core/time.h"
#include "platform/meta/class_registry.h"

namespace engine {

class Prefs;
class SceneManager;

struct EngineConfig {
  ApplicationConfig application;
  // Tags declared besides the built-in "Untagged" and "MainCamera".
  std::vector<std::string> tags;
  // Layer names by number (0 to 31), besides the built-in 0 "Default" and 5 "UI".
  std::map<int, std::string> layers;
};

// The points of the frame where other engine services plug in their work.
enum class FramePhase {
  Input,        // start of the frame: input is sampled
  Physics,      // each fixed step, after fixed updates and fixed-step routines
  Completions,  // after the fixed steps: HTTP completions, socket queue, worker hand-offs
  Update,       // after the per-frame updates of the components, before the resumed routines
  Draw,         // the very end of the frame
};

// The engine: time, objects, scenes, routines, application facts, preferences and the log.
//
// One frame, Step(dt), runs in this order:
//   1. input hooks;
//   2. pending starts, then zero or more fixed steps (fixedDeltaTime of game time each, from an
//      accumulator; at most maximumDeltaTime of game time per frame): fixed updates, routines
//      waiting for the fixed step, physics hooks (which deliver trigger and contact events);
//   3. completion hooks and background scene loads;
//   4. pending starts, per-frame updates, update hooks (tweens), then routines resumed after a
//      frame, a game-time or real-time wait or a condition;
//   5. late updates;
//   6. end-of-frame routines, deferred destruction, the quit events if a quit was asked, draw
//      hooks.
// Everything runs on the thread that calls Step.
class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Step(double dt);
  // Raises the quit events if they were not raised yet and destroys every object, with their
  // OnDisable and OnDestroy. Called by the destructor; harmless twice.
  void Shutdown();
  // True once a quit was asked (Application::Quit) and its events were raised: the driver stops.
  bool quitRequested() const { return quitRaised_; }
  void SetPaused(bool paused);
  void SetFocused(bool focused);

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Log& log() { return log_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  ClassRegistry& classes() { return classes_; }
  const ClassRegistry& classes() const { return classes_; }
  Application& application() { return *application_; }
  // The preference store under the persistent data path, opened on first use.
  Prefs& prefs();
  SceneManager& scenes() { return *sceneManager_; }

  // Tags and layers.
  bool IsTagDefined(std::string_view tag) const;
  void AddTag(std::string tag);
  // "" for an unnamed or out-of-range layer.
  std::string_view LayerToName(int layer) const;
  // -1 for an unknown name.
  int NameToLayer(std::string_view name) const;

  // Objects. A new object goes under `parent`, else to the top of the active scene.
  SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
  // A detached object for a template tree; children are added with CreateObject(name, &t).
  std::unique_ptr<SceneObject> CreateTemplate(std::string name);
  // A deep copy (children, components, field values; references into the original tree point
  // into the copy) under `parent` or at the top of the active scene, live and awake.
  SceneObject& Instantiate(const SceneObject& original, Transform* parent = nullptr);
  // The same copy as a detached template tree.
  std::unique_ptr<SceneObject> CopyTemplate(const SceneObject& original);
  // Marks for destruction at the end of the frame; a second call does nothing.
  void Destroy(SceneObject& object);
  void Destroy(Component& component);
  // Moves a top-level object into the scene kept across scene loads.
  void KeepAcrossLoads(SceneObject& object);

  // Searches active, not destroyed objects of the loaded scenes and the kept scene. A name with
  // '/' is a path from a top-level object ("Canvas/Panel/Ok"; a leading '/' also allowed).
  SceneObject* Find(std::string_view nameOrPath) const;
  SceneObject* FindWithTag(std::string_view tag) const;
  std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
  template <class T>
  T* FindComponent(bool includeInactive = false) const {
    T* found = nullptr;
    ForEachLiveRoot([&](SceneObject& root) {
      found = root.GetComponentInChildren<T>(includeInactive);
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    ForEachLiveRoot([&](SceneObject& root) {
      for (T* t : root.GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
      return true;
    });
    return out;
  }
  SceneObject* ObjectById(int id) const;
  Component* ComponentById(int id) const;
  std::size_t objectCount() const { return objectsById_.size(); }

  // Scenes (loading from files is the scene manager's).
  Scene& activeScene() const { return *activeScene_; }
  bool SetActiveScene(Scene& scene);
  const std::vector<std::unique_ptr<Scene>>& loadedScenes() const { return scenes_; }
  Scene& keptScene() const { return *keptScene_; }
  Scene& NewScene(std::string name, int buildIndex, std::string path);
  // Puts a template tree at the top of a scene: it goes live and awakes.
  SceneObject& AttachRoot(std::unique_ptr<SceneObject> root, Scene& scene);
  // The same for several trees at once: all are in the scene before the first one awakes, so
  // their Awake hooks can find each other.
  std::vector<SceneObject*> AttachRoots(std::vector<std::unique_ptr<SceneObject>> roots,
                                        Scene& scene);
  // Destroys the scene's objects at the end of the frame (the next one when called between
  // frames, since a hook may be running); the scene leaves the loaded list now.
  void UnloadScene(Scene& scene);

  using HookId = int;
  HookId AddHook(FramePhase phase, std::function<void()> hook);
  void RemoveHook(HookId id);

  RoutineScheduler& routines() { return scheduler_; }

  // Services: one shared object per type that other layers attach to the engine (the settings,
  // the manager registry, vendor stand-ins, ...). They live until the engine is destroyed,
  // after every object is gone.
  template <class T>
  void SetService(std::shared_ptr<T> service) {
    services_[std::type_index(typeid(T))] = std::move(service);
  }
  // Null when no service of that type was set.
  template <class T>
  T* FindService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // The service of type T, made on first use as T(Engine&) or T().
  template <class T>
  T& Service() {
    if (T* existing = FindService<T>()) return *existing;
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, Engine&>) {
      made = std::make_shared<T>(*this);
    } else {
      made = std::make_shared<T>();
    }
    T& ref = *made;
    SetService<T>(std::move(made));
    return ref;
  }

 private:
  friend class SceneObject;
  friend class Component;
  friend class Transform;

  struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> fn;
  };

  int NextId() { return nextId_++; }
  void Register(SceneObject& o) { objectsById_.emplace(o.instanceId(), &o); }
  void Unregister(SceneObject& o) { objectsById_.erase(o.instanceId()); }
  void Register(Component& c) { componentsById_.emplace(c.instanceId(), &c); }
  void Unregister(Component& c) { componentsById_.erase(c.instanceId()); }

  // Lifecycle.
  void OnComponentAttached(Component& c);
  void RefreshActive(SceneObject& root);
  void MarkActive(SceneObject& root, std::vector<SceneObject*>& on, std::vector<SceneObject*>& off);
  void NotifyActive(const std::vector<SceneObject*>& on, const std::vector<SceneObject*>& off);
  void AwakeAndEnable(Component& c);
  void NotifyEnabled(Component& c, bool enabled);
  void QueueStart(Component& c);
  void RunPendingStarts();
  void Unlist(Component& c);
  void CompactLists();
  void RunList(int list, void (Component::*hook)(), const char* name);
  void RunHooks(FramePhase phase);
  void ProcessDestroyQueue();
  void DestroyNow(SceneObject& object);
  void DestroyNow(Component& component);
  void RaiseQuit();
  template <class F>
  void ForEachActiveComponent(F&& f);
  // Calls f on every top-level object of the loaded scenes, then of the kept scene, until f
  // returns false.
  template <class F>
  void ForEachLiveRoot(F&& f) const {
    for (const auto& scene : scenes_) {
      for (const auto& root : scene->roots_) {
        if (!f(*root)) return;
      }
    }
    for (const auto& root : keptScene_->roots_) {
      if (!f(*root)) return;
    }
  }
  template <class F>
  void Invoke(Component& c, const char* hook, F&& f);

  // Hierarchy.
  std::unique_ptr<SceneObject> Detach(SceneObject& object);
  bool Reparent(SceneObject& object, Transform* parent, bool worldPositionStays);
  static void SetSceneOfTree(SceneObject& root, Scene* scene);
  std::vector<std::unique_ptr<SceneObject>>& SiblingsOf(SceneObject& object);
  std::unique_ptr<SceneObject> CopyTree(const SceneObject& original);

  EngineConfig config_;
  Log log_;
  Time time_;
  Screen screen_;
  ClassRegistry classes_;
  std::unique_ptr<Application> application_;
  // Declared before the objects' containers: destroyed after them.
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::unique_ptr<Prefs> prefs_;
  std::vector<std::string> tags_;
  std::array<std::string, 32> layers_;
  int nextId_ = 1;
  int nextSceneHandle_ = 1;
  std::unordered_map<int, SceneObject*> objectsById_;
  std::unordered_map<int, Component*> componentsById_;
  // Declared before the scenes so that routines outlive the components that own them.
  RoutineScheduler scheduler_;
  std::vector<Component*> lists_[3];
  bool listHoles_ = false;
  std::vector<Component*> startQueue_;
  std::vector<int> destroyObjects_;
  std::vector<int> destroyComponents_;
  std::vector<std::unique_ptr<Scene>> unloading_;
  std::vector<Hook> hooks_;
  int nextHookId_ = 1;
  double accumulator_ = 0.0;
  bool inFrame_ = false;
  bool quitRaised_ = false;
  bool shutDown_ = false;
  std::unique_ptr<Scene> keptScene_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* activeScene_ = nullptr;
  std::unique_ptr<SceneManager> sceneManager_;
};

}  // namespace engine
