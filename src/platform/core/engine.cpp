/*
 * Runs the frame, the component lifecycle and the ownership of object trees. Attaching, activating
 * and reparenting lead to AwakeAndEnable and NotifyEnabled, which fill the update lists and the
 * start queue that Step walks. Destroy only marks and queues ids; ProcessDestroyQueue frees the
 * targets at the end of the frame or in Shutdown. Because hooks may change almost anything while a
 * loop runs, loops go by index or by id, and removed list entries become null until CompactLists
 * closes the gaps.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/prefs.h"
#include "platform/core/scene_manager.h"

#define ENGINE_LOG_DOMAIN "core"

namespace engine {
namespace {

// A fixed step runs when the accumulator holds one step less this much, so that sums of frame
// times such as 0.01 + 0.01 count as one whole step despite rounding.
constexpr double kFixedStepSlack = 1e-9;

// These numbers index lists_, each component's slots_ and kListMasks alike, so the order of the
// masks must match them.
constexpr int kUpdateList = 0, kLateList = 1, kFixedList = 2;
constexpr unsigned kListMasks[3] = {SceneObject::kUpdate, SceneObject::kLateUpdate,
                                    SceneObject::kFixedUpdate};

// Parents come before their children. The pointers hold only as long as nothing in the tree is
// freed.
void CollectTree(SceneObject& root, std::vector<SceneObject*>& out) {
  out.push_back(&root);
  Transform& t = root.transform();
  for (int i = 0; i < t.childCount(); ++i) CollectTree(t.GetChild(i)->sceneObject(), out);
}

}  // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)), scheduler_(time_, log_) {
  application_ = std::make_unique<Application>(config_.application, log_);
  tags_ = {"Untagged", "MainCamera"};
  for (std::string& tag : config_.tags) AddTag(std::move(tag));
  layers_[0] = "Default";
  layers_[5] = "UI";
  // Configured names may replace "Default" and "UI"; layer numbers outside 0..31 are skipped
  // silently.
  for (const auto& [layer, name] : config_.layers) {
    if (layer >= 0 && layer < 32) layers_[static_cast<std::size_t>(layer)] = name;
  }
  classes_.Add("Component", typeid(Component), "");
  // The kept scene stays out of scenes_, so SetActiveScene and UnloadScene do not accept it.
  keptScene_ = std::make_unique<Scene>(nextSceneHandle_++, "DontDestroyOnLoad", -1, "");
  // CreateObject and Instantiate put objects without a parent into activeScene_, so one must exist
  // from the start.
  activeScene_ = &NewScene("Untitled", -1, "");
  sceneManager_ = std::make_unique<SceneManager>(*this);
}

Engine::~Engine() {
  Shutdown();
  // Services go first, while the rest of the engine is still whole: their destructors may
  // remove frame hooks or write to the log.
  services_.clear();
}

Prefs& Engine::prefs() {
  // Opened on first use. Once prefs_ is filled, by either call, neither runs again, so after a
  // fallback the file is not retried in this run.
  if (!prefs_) prefs_ = Prefs::Open(application_->persistentDataPath() + "/prefs.sqlite", log_);
  if (!prefs_) {
    // Open has logged why; the game still runs, its preferences last for this run only.
    prefs_ = Prefs::OpenInMemory(log_);
  }
  return *prefs_;
}

// ---------------------------------------------------------------------------------------------
// The frame

void Engine::Step(double dt) {
  // A nested Step would run the same lists and the destroy queue in the middle of the outer
  // frame's walk.
  if (inFrame_ || shutDown_) {
    ENGINE_LOG_ERROR(log_, "Step refused: {}",
                     shutDown_ ? "the engine is shut down" : "called from inside a frame");
    return;
  }
  inFrame_ = true;
  accumulator_ += time_.BeginFrame(dt);

  RunHooks(FramePhase::Input);

  RunPendingStarts();
  // Read once, so a change made by a FixedUpdate counts from the next frame on.
  const double fixed = time_.fixedDeltaTime();
  // With a step of 0.02 and 0.05 accumulated, the loop runs twice (0.05, 0.03) and carries 0.01
  // into the next frame.
  while (accumulator_ + kFixedStepSlack >= fixed) {
    // The slack can admit a step when slightly less than a whole one is stored; the clamp keeps
    // that from leaving a negative remainder.
    accumulator_ = std::max(0.0, accumulator_ - fixed);
    time_.fixedTime_ += fixed;
    time_.inFixedStep_ = true;
    RunList(kFixedList, &Component::FixedUpdate, "FixedUpdate");
    // Routines waiting for the fixed step resume after FixedUpdate and before the physics hooks,
    // still with inFixedStep_ set.
    scheduler_.OnFixedStep();
    RunHooks(FramePhase::Physics);
    time_.inFixedStep_ = false;
  }

  RunHooks(FramePhase::Completions);
  // Scene work comes before the second round of starts, so components that become active here can
  // start and update in this frame.
  sceneManager_->Update();

  // Catches components enabled since the first round, by fixed steps, completions or the scene
  // manager. Those enabled during Update wait for the next frame, as RunList skips whatever has
  // not started.
  RunPendingStarts();
  RunList(kUpdateList, &Component::Update, "Update");
  RunHooks(FramePhase::Update);
  scheduler_.ResumeFrameWaiters();

  RunList(kLateList, &Component::LateUpdate, "LateUpdate");

  // End-of-frame routines resume before the destroy queue runs, so objects destroyed during this
  // frame are still in memory for them.
  scheduler_.ResumeEndOfFrame();
  ProcessDestroyQueue();
  // Raised after the destroy queue, so components just removed do not hear of it. Objects
  // destroyed by a quit hook wait for the next frame's queue or for Shutdown.
  if (application_->quitRequested() && !quitRaised_) RaiseQuit();
  RunHooks(FramePhase::Draw);
  // Sweeping and compacting come last, when this frame no longer walks the lists.
  scheduler_.Sweep();
  CompactLists();
  inFrame_ = false;
}

void Engine::Shutdown() {
  if (shutDown_) return;
  // The quit hooks run while scenes and the scene manager are still whole.
  if (!quitRaised_) RaiseQuit();
  shutDown_ = true;
  sceneManager_.reset();
  auto destroyAll = [this](Scene& scene) {
    for (SceneObject* root : scene.GetRootObjects()) Destroy(*root);
  };
  for (auto& scene : scenes_) destroyAll(*scene);
  destroyAll(*keptScene_);
  // Must come before the scenes are cleared: this is where OnDisable and OnDestroy run for the
  // objects marked above.
  ProcessDestroyQueue();
  // Objects still left, such as ones made by an OnDestroy hook, are freed with their scene and get
  // no hooks of their own.
  scenes_.clear();
  unloading_.clear();
  // From here on no object without a parent may be created, since it would be put into this scene.
  activeScene_ = nullptr;
  keptScene_->roots_.clear();
  scheduler_.Sweep();
}

void Engine::RunList(int list, void (Component::*hook)(), const char* name) {
  // The size is taken once: components that awake during the pass are appended past n and wait for
  // the next pass.
  const std::size_t n = lists_[list].size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = lists_[list][i];  // by index: the list may grow while it runs
    // Null entries are holes left by Unlist. A component marked by Destroy is not skipped here; it
    // runs until the destroy queue is processed.
    if (c == nullptr || !c->started_ || !c->enabled_ || !c->object_->activeInHierarchy_) continue;
    Invoke(*c, name, [&] { (c->*hook)(); });
  }
}

void Engine::RunHooks(FramePhase phase) {
  const std::size_t n = hooks_.size();
  // Hooks run in the order they were added. One added during the walk lies past n and first runs
  // when its phase comes round again.
  for (std::size_t i = 0; i < n; ++i) {
    if (hooks_[i].phase != phase || !hooks_[i].fn) continue;
    // The copy also matters when the hook adds others, because hooks_ may then reallocate under
    // the running function.
    auto fn = hooks_[i].fn;  // a copy: the hook may remove itself
    try {
      fn();
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(log_, "frame hook failed: {}", e.what());
    }
  }
}

Engine::HookId Engine::AddHook(FramePhase phase, std::function<void()> hook) {
  const HookId id = nextHookId_++;
  hooks_.push_back({id, phase, std::move(hook)});
  return id;
}

void Engine::RemoveHook(HookId id) {
  // Removal only clears the entry, so that a frame walking the hooks keeps valid indexes.
  for (Hook& h : hooks_) {
    if (h.id == id) h.fn = nullptr;
  }
  // Entries cleared during a frame stay as empty ones, which RunHooks skips, until a removal
  // outside a frame erases them.
  if (!inFrame_) std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

// Exceptions stop here, so the loops and bookkeeping around a hook run to their end whatever the
// hook throws.
template <class F>
void Engine::Invoke(Component& c, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(log_, "{} of {} on '{}' failed: {}", hook, c.typeName(),
                         c.sceneObject().path(), e.what());
  } catch (...) {
    ENGINE_LOG_EXCEPTION(log_, "{} of {} on '{}' failed with an unknown exception", hook,
                         c.typeName(), c.sceneObject().path());
  }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Engine::OnComponentAttached(Component& c) {
  // On an inactive or non-live object the component stays asleep; NotifyActive wakes it when the
  // object turns active.
  if (c.object_->live() && c.object_->activeInHierarchy_) AwakeAndEnable(c);
}

void Engine::AwakeAndEnable(Component& c) {
  if (c.destroyed()) return;
  if (!c.awoken_) {
    // Set before the hook runs, so an Awake that leads back here does not awake the component
    // twice.
    c.awoken_ = true;
    for (int k = 0; k < 3; ++k) {
      if (c.callbacks_ & kListMasks[k]) {
        // The slot records the position about to be filled, which lets Unlist clear the entry
        // without searching. Components without update hooks enter no list.
        c.slots_[k] = static_cast<int>(lists_[k].size());
        lists_[k].push_back(&c);
      }
    }
    Invoke(c, "Awake", [&] { c.Awake(); });
  }
  // Awake may have disabled or destroyed the component or deactivated its object, so the state is
  // tested anew.
  if (c.enabled_ && c.object_->activeInHierarchy_ && !c.destroyed()) NotifyEnabled(c, true);
}

void Engine::NotifyEnabled(Component& c, bool enabled) {
  // This flag pairs the hooks: no second OnEnable without an OnDisable between, and no OnDisable
  // for a component that was not enabled. It changes before the hook, so nested calls see the new
  // state.
  if (c.enabledNotified_ == enabled) return;
  c.enabledNotified_ = enabled;
  if (enabled) {
    Invoke(c, "OnEnable", [&] { c.OnEnable(); });
    if (!c.started_) QueueStart(c);
  } else {
    Invoke(c, "OnDisable", [&] { c.OnDisable(); });
  }
}

void Engine::QueueStart(Component& c) {
  // A slot of 0 or more means already queued, so toggling a component several times before its
  // start queues it once.
  if (c.startSlot_ >= 0) return;
  c.startSlot_ = static_cast<int>(startQueue_.size());
  startQueue_.push_back(&c);
}

void Engine::RunPendingStarts() {
  // The size is read anew on each pass, unlike in RunList, so a component enabled by another's
  // Start is started in the same round.
  for (std::size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    if (c == nullptr) continue;
    // The entry is given up before Start runs, so Unlist no longer touches it if the component
    // goes away.
    startQueue_[i] = nullptr;
    c->startSlot_ = -1;
    // A component disabled since it was queued is dropped here with started_ still false;
    // NotifyEnabled queues it again when it is next enabled.
    if (c->started_ || !c->isActiveAndEnabled() || c->destroyed()) continue;
    c->started_ = true;
    Invoke(*c, "Start", [&] { c->Start(); });
  }
  startQueue_.clear();
}

void Engine::RefreshActive(SceneObject& root) {
  std::vector<SceneObject*> on, off;
  MarkActive(root, on, off);
  NotifyActive(on, off);
}

// Sets the flags and collects the objects that changed, without calling hooks. Calling it again
// with nothing changed adds nothing to either list.
void Engine::MarkActive(SceneObject& root, std::vector<SceneObject*>& on,
                        std::vector<SceneObject*>& off) {
  auto mark = [&](auto& self, SceneObject& o, bool parentActive) -> void {
    const bool active = o.live() && !o.destroyed_ && o.activeSelf_ && parentActive;
    if (active != o.activeInHierarchy_) {
      o.activeInHierarchy_ = active;
      (active ? on : off).push_back(&o);
    }
    // The result is passed down: below an object with activeSelf_ false, a child whose own
    // activeSelf_ is true still becomes inactive.
    for (auto& child : o.transform_.children_) self(self, *child, active);
  };
  const Transform* parent = root.transform_.parent_;
  mark(mark, root, parent == nullptr || parent->owner_.activeInHierarchy_);
}

void Engine::NotifyActive(const std::vector<SceneObject*>& on,
                          const std::vector<SceneObject*>& off) {
  // Every flag is set before the first hook runs, so that hooks see the whole new state.
  for (SceneObject* o : off) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      NotifyEnabled(*o->components_[i], false);
    }
  }
  for (SceneObject* o : on) {
    // The object's flag is tested for each component, since an Awake or OnEnable may switch its
    // own object off.
    for (std::size_t i = 0; i < o->components_.size() && o->activeInHierarchy_; ++i) {
      AwakeAndEnable(*o->components_[i]);
    }
  }
}

// Entries are set to null instead of erased: the other components' slots_ stay right and a running
// RunList does not skip anyone.
void Engine::Unlist(Component& c) {
  for (int k = 0; k < 3; ++k) {
    if (c.slots_[k] >= 0) {
      lists_[k][static_cast<std::size_t>(c.slots_[k])] = nullptr;
      c.slots_[k] = -1;
      listHoles_ = true;
    }
  }
  if (c.startSlot_ >= 0) {
    startQueue_[static_cast<std::size_t>(c.startSlot_)] = nullptr;
    c.startSlot_ = -1;
  }
}

void Engine::CompactLists() {
  if (!listHoles_) return;
  for (int k = 0; k < 3; ++k) {
    auto& list = lists_[k];
    std::erase(list, nullptr);
    // Positions shift after the erase: {A, null, B} becomes {A, B}, and B's slot must go from 2 to
    // 1.
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->slots_[k] = static_cast<int>(i);
  }
  listHoles_ = false;
}

template <class F>
void Engine::ForEachActiveComponent(F&& f) {
  // Ids are gathered first because the callbacks may create or destroy components. Each id is
  // looked up again before its call, and components added meanwhile are left out.
  std::vector<int> ids;
  ForEachLiveRoot([&](SceneObject& root) {
    root.VisitTree(false, [&](const SceneObject& o) {
      for (const auto& c : o.components_) ids.push_back(c->instanceId());
      return true;
    });
    return true;
  });
  for (int id : ids) {
    Component* c = ComponentById(id);
    if (c != nullptr && c->isActiveAndEnabled() && !c->destroyed()) f(*c);
  }
}

void Engine::RaiseQuit() {
  // Set first, so a quit hook that leads to Shutdown does not raise the event again.
  quitRaised_ = true;
  ForEachActiveComponent(
      [&](Component& c) { Invoke(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); }); });
}

// The state is not remembered: passing the same value twice calls the hooks twice.
void Engine::SetPaused(bool paused) {
  ForEachActiveComponent([&](Component& c) {
    Invoke(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
  });
}

void Engine::SetFocused(bool focused) {
  ForEachActiveComponent([&](Component& c) {
    Invoke(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focused); });
  });
}

// ---------------------------------------------------------------------------------------------
// Destruction

void Engine::Destroy(SceneObject& object) {
  if (object.destroyed_) return;
  if (!object.live() && object.transform_.parent_ == nullptr) {
    ENGINE_LOG_ERROR(log_, "'{}' is the top of a template tree: its owner frees it", object.path());
    return;
  }
  std::vector<SceneObject*> tree;
  CollectTree(object, tree);
  // The whole tree is marked at once, so destroyed() and the searches reflect it immediately. Only
  // the top's id is queued, since freeing it frees its descendants.
  for (SceneObject* o : tree) o->destroyed_ = true;
  destroyObjects_.push_back(object.instanceId());
}

void Engine::Destroy(Component& component) {
  if (component.destroyed()) return;
  component.destroyed_ = true;
  destroyComponents_.push_back(component.instanceId());
}

void Engine::ProcessDestroyQueue() {
  // OnDisable and OnDestroy may destroy more: go on until nothing is left.
  while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
    // The queues are swapped into local vectors because hooks may append to them during the walk.
    // An id whose target is already gone finds null and is skipped.
    std::vector<int> components;
    components.swap(destroyComponents_);
    for (int id : components) {
      if (Component* c = ComponentById(id)) DestroyNow(*c);
    }
    std::vector<int> objects;
    objects.swap(destroyObjects_);
    for (int id : objects) {
      if (SceneObject* o = ObjectById(id)) DestroyNow(*o);
    }
  }
  // An unloaded scene is freed only when its last root is gone.
  std::erase_if(unloading_, [](const auto& scene) { return scene->roots_.empty(); });
}

void Engine::DestroyNow(Component& c) {
  NotifyEnabled(c, false);
  scheduler_.StopAll(c);
  if (c.awoken_) Invoke(c, "OnDestroy", [&] { c.OnDestroy(); });
  Unlist(c);
  auto& list = c.object_->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
  // Erasing the owning pointer frees the component, so c must not be used after this. Unlist has
  // to come before, or the lists would keep a dangling pointer.
  if (it != list.end()) list.erase(it);
}

void Engine::DestroyNow(SceneObject& object) {
  std::vector<SceneObject*> tree;
  CollectTree(object, tree);
  // Each stage covers the whole tree before the next: disable hooks, then destroy hooks, then
  // unlisting and freeing. An OnDestroy can therefore still reach its parents and children.
  for (SceneObject* o : tree) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      NotifyEnabled(*o->components_[i], false);
    }
  }
  for (SceneObject* o : tree) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      scheduler_.StopAll(c);
      if (c.awoken_) Invoke(c, "OnDestroy", [&] { c.OnDestroy(); });
    }
  }
  for (SceneObject* o : tree) {
    o->activeInHierarchy_ = false;
    for (const auto& c : o->components_) Unlist(*c);
  }
  // Detach hands over ownership, and the reset frees the object with its whole subtree.
  std::unique_ptr<SceneObject> owned = Detach(object);
  owned.reset();
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

std::vector<std::unique_ptr<SceneObject>>& Engine::SiblingsOf(SceneObject& object) {
  static thread_local std::vector<std::unique_ptr<SceneObject>> none;  // template tree tops
  if (Transform* p = object.transform_.parent_) return p->children_;
  if (object.scene_ != nullptr) return object.scene_->roots_;
  none.clear();
  return none;
}

// The object keeps its address, as only the owning pointer moves. Its scene_ still names the old
// scene until the caller runs SetSceneOfTree.
std::unique_ptr<SceneObject> Engine::Detach(SceneObject& object) {
  auto& siblings = SiblingsOf(object);
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [&](const auto& p) { return p.get() == &object; });
  if (it == siblings.end()) return nullptr;
  std::unique_ptr<SceneObject> owned = std::move(*it);
  siblings.erase(it);
  object.transform_.parent_ = nullptr;
  return owned;
}

void Engine::SetSceneOfTree(SceneObject& root, Scene* scene) {
  root.scene_ = scene;
  for (auto& child : root.transform_.children_) SetSceneOfTree(*child, scene);
}

bool Engine::Reparent(SceneObject& object, Transform* parent, bool worldPositionStays) {
  Transform& t = object.transform_;
  if (parent == t.parent_) return true;
  if (parent != nullptr && parent->IsChildOf(t)) {
    ENGINE_LOG_ERROR(log_, "cannot put '{}' under itself or its own descendant", object.path());
    return false;
  }
  // The top of a template tree is owned outside the engine, so there is no list to take it from.
  // Mixing live and template objects, or making a template child a scene root, is refused too.
  const bool templateTop = !object.live() && t.parent_ == nullptr;
  const bool mixes = parent != nullptr && parent->owner_.live() != object.live();
  if (templateTop || mixes || (parent == nullptr && !object.live())) {
    ENGINE_LOG_ERROR(log_, "cannot move '{}' between a template tree and a scene", object.path());
    return false;
  }
  // World values depend on the parent chain, so they are read before the object moves.
  const Vector3 position = t.position();
  const Quaternion rotation = t.rotation();
  const Vector3 scale = t.lossyScale();
  // Without a new parent the object becomes a root of the scene it is already in, not of the
  // active one.
  Scene* scene = parent != nullptr ? parent->owner_.scene_ : object.scene_;
  std::unique_ptr<SceneObject> owned = Detach(object);
  if (!owned) return false;
  if (parent != nullptr) {
    parent->children_.push_back(std::move(owned));
  } else {
    scene->roots_.push_back(std::move(owned));
  }
  t.parent_ = parent;
  if (worldPositionStays) {
    t.SetPosition(position);
    t.SetRotation(rotation);
    const Vector3 ps = parent != nullptr ? parent->lossyScale() : Vector3::one();
    // Local scale is world scale divided by the parent's: 6 under a parent of 2 gives 3. Under a
    // parent scale of 0 the value is kept, which avoids a division by zero.
    auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
    t.localScale_ = {div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)};
  }
  SetSceneOfTree(object, scene);
  // The new parent may differ in activity from the old one, so the flags are worked out again and
  // the hooks run.
  if (object.live()) RefreshActive(object);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Objects

SceneObject& Engine::CreateObject(std::string name, Transform* parent) {
  auto owned = std::make_unique<SceneObject>(SceneObject::Key{}, *this, std::move(name));
  SceneObject& object = *owned;
  if (parent != nullptr) {
    parent->children_.push_back(std::move(owned));
    object.transform_.parent_ = parent;
    SetSceneOfTree(object, parent->owner_.scene_);
  } else {
    activeScene_->roots_.push_back(std::move(owned));
    object.scene_ = activeScene_;
  }
  if (object.live()) RefreshActive(object);
  return object;
}

// The template belongs to the caller and is entered in no scene.
std::unique_ptr<SceneObject> Engine::CreateTemplate(std::string name) {
  return std::make_unique<SceneObject>(SceneObject::Key{}, *this, std::move(name));
}

// Works in two passes: clone builds the objects and components and records which copy belongs to
// which original, then the field values are carried over. The result is not attached to a scene;
// callers do that, which is when its components awake.
std::unique_ptr<SceneObject> Engine::CopyTree(const SceneObject& original) {
  std::unordered_map<const SceneObject*, SceneObject*> objects;
  std::unordered_map<const Component*, Component*> components;
  std::vector<std::pair<const Component*, Component*>> pairs;

  auto clone = [&](auto& self, const SceneObject& src) -> std::unique_ptr<SceneObject> {
    auto copy = std::make_unique<SceneObject>(SceneObject::Key{}, *this, src.name_);
    copy->tag_ = src.tag_;
    copy->layer_ = src.layer_;
    copy->activeSelf_ = src.activeSelf_;
    copy->transform_.localPosition_ = src.transform_.localPosition_;
    copy->transform_.localRotation_ = src.transform_.localRotation_;
    copy->transform_.localScale_ = src.transform_.localScale_;
    objects.emplace(&src, copy.get());
    for (const auto& c : src.components_) {
      const ClassInfo* info = c->classInfo();
      // References to a skipped component have no counterpart, so in the copy they keep pointing
      // at the original.
      if (info == nullptr || !info->create) {
        ENGINE_LOG_ERROR(log_, "component {} on '{}' has no class description: not copied",
                         c->typeName(), src.path());
        continue;
      }
      Component& nc = info->create(*copy);
      nc.enabled_ = c->enabled_;
      components.emplace(c.get(), &nc);
      pairs.emplace_back(c.get(), &nc);
    }
    for (const auto& child : src.transform_.children_) {
      auto childCopy = self(self, *child);
      childCopy->transform_.parent_ = &copy->transform_;
      copy->transform_.children_.push_back(std::move(childCopy));
    }
    return copy;
  };
  std::unique_ptr<SceneObject> root = clone(clone, original);

  // Field values go over once every object and component of the copy exists, so that
  // references into the original tree can be pointed at their counterparts in the copy.
  auto remap = [&](auto& self, Value& v) -> void {
    // Only references into the copied tree are redirected. A field naming a child of the original
    // gets the copied child, one naming an object elsewhere keeps its target, and lists are
    // handled element by element.
    if (auto* o = std::get_if<SceneObject*>(&v.data)) {
      if (auto it = objects.find(*o); it != objects.end()) *o = it->second;
    } else if (auto* c = std::get_if<Component*>(&v.data)) {
      if (auto it = components.find(*c); it != components.end()) *c = it->second;
    } else if (auto* list = std::get_if<ValueList>(&v.data)) {
      for (Value& e : *list) self(self, e);
    }
  };
  for (const auto& [src, dst] : pairs) {
    for (const FieldInfo* field : dst->classInfo()->AllFields()) {
      if (!field->copied || !field->get || !field->set) continue;
      Value v = field->get(*src);
      remap(remap, v);
      field->set(*dst, v);
    }
  }
  return root;
}

std::unique_ptr<SceneObject> Engine::CopyTemplate(const SceneObject& original) {
  return CopyTree(original);
}

SceneObject& Engine::Instantiate(const SceneObject& original, Transform* parent) {
  std::unique_ptr<SceneObject> copy = CopyTree(original);
  SceneObject& object = *copy;
  // Without a parent the copy goes to the active scene, whichever scene the original is in.
  if (parent == nullptr) return AttachRoot(std::move(copy), *activeScene_);
  parent->children_.push_back(std::move(copy));
  object.transform_.parent_ = parent;
  SetSceneOfTree(object, parent->owner_.scene_);
  if (object.live()) RefreshActive(object);
  return object;
}

SceneObject& Engine::AttachRoot(std::unique_ptr<SceneObject> root, Scene& scene) {
  std::vector<std::unique_ptr<SceneObject>> roots;
  roots.push_back(std::move(root));
  return *AttachRoots(std::move(roots), scene).front();
}

std::vector<SceneObject*> Engine::AttachRoots(std::vector<std::unique_ptr<SceneObject>> roots,
                                              Scene& scene) {
  std::vector<SceneObject*> attached;
  attached.reserve(roots.size());
  for (auto& root : roots) {
    SceneObject& object = *root;
    object.transform_.parent_ = nullptr;
    scene.roots_.push_back(std::move(root));
    SetSceneOfTree(object, &scene);
    attached.push_back(&object);
  }
  // Every root is attached and marked before the first hook runs, so an Awake in the first root
  // finds the last one already active.
  std::vector<SceneObject*> on, off;
  for (SceneObject* object : attached) MarkActive(*object, on, off);
  NotifyActive(on, off);
  return attached;
}

void Engine::KeepAcrossLoads(SceneObject& object) {
  SceneObject& top = object.transform_.root().owner_;
  if (&top != &object) {
    ENGINE_LOG_WARNING(log_, "only top-level objects are kept across scene loads; keeping '{}'",
                       top.name());
  }
  // Template objects and objects already kept need no move. For the rest only owner and scene
  // change, so no enable or disable hook runs.
  if (!top.live() || top.scene_ == keptScene_.get()) return;
  std::unique_ptr<SceneObject> owned = Detach(top);
  if (!owned) return;
  keptScene_->roots_.push_back(std::move(owned));
  SetSceneOfTree(top, keptScene_.get());
}

SceneObject* Engine::Find(std::string_view nameOrPath) const {
  auto usable = [](const SceneObject& o) { return o.activeInHierarchy_ && !o.destroyed_; };
  SceneObject* found = nullptr;
  // A slash selects the path search. "/Canvas/Panel/Button" loses its first slash, then "Canvas"
  // is matched against the roots and "Panel/Button" is looked up below. When a root of that name
  // lacks the rest, the next roots are tried.
  if (nameOrPath.find('/') != std::string_view::npos) {
    if (nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
    const std::size_t slash = nameOrPath.find('/');
    const std::string_view top = nameOrPath.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : nameOrPath.substr(slash + 1);
    ForEachLiveRoot([&](SceneObject& root) {
      if (root.name_ != top || !usable(root)) return true;
      Transform* t = root.transform_.Find(rest);
      if (t != nullptr && usable(t->owner_)) found = &t->owner_;
      return found == nullptr;
    });
    return found;
  }
  ForEachLiveRoot([&](SceneObject& root) {
    root.VisitTree(false, [&](const SceneObject& o) {
      if (o.name_ == nameOrPath && !o.destroyed_) found = const_cast<SceneObject*>(&o);
      // Both callbacks return false once something is found, so the first match is the result.
      return found == nullptr;
    });
    return found == nullptr;
  });
  return found;
}

std::vector<SceneObject*> Engine::FindAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  ForEachLiveRoot([&](SceneObject& root) {
    root.VisitTree(false, [&](const SceneObject& o) {
      if (o.tag_ == tag && !o.destroyed_) out.push_back(const_cast<SceneObject*>(&o));
      return true;
    });
    return true;
  });
  return out;
}

SceneObject* Engine::FindWithTag(std::string_view tag) const {
  SceneObject* found = nullptr;
  ForEachLiveRoot([&](SceneObject& root) {
    root.VisitTree(false, [&](const SceneObject& o) {
      if (o.tag_ == tag && !o.destroyed_) found = const_cast<SceneObject*>(&o);
      return found == nullptr;
    });
    return found == nullptr;
  });
  return found;
}

SceneObject* Engine::ObjectById(int id) const {
  auto it = objectsById_.find(id);
  return it == objectsById_.end() ? nullptr : it->second;
}

// Null for an unknown id, which lets the destroy queue and the event walk hold ids of components
// that may be gone by the time they are used.
Component* Engine::ComponentById(int id) const {
  auto it = componentsById_.find(id);
  return it == componentsById_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Tags, layers, scenes

bool Engine::IsTagDefined(std::string_view tag) const {
  return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

void Engine::AddTag(std::string tag) {
  // Empty and already defined tags are ignored, so configuration may repeat the built-in ones.
  if (!tag.empty() && !IsTagDefined(tag)) tags_.push_back(std::move(tag));
}

std::string_view Engine::LayerToName(int layer) const {
  if (layer < 0 || layer > 31) return {};
  return layers_[static_cast<std::size_t>(layer)];
}

int Engine::NameToLayer(std::string_view name) const {
  // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Scenes are held by pointer, so the returned reference stays valid while scenes_ grows.
Scene& Engine::NewScene(std::string name, int buildIndex, std::string path) {
  scenes_.push_back(
      std::make_unique<Scene>(nextSceneHandle_++, std::move(name), buildIndex, std::move(path)));
  return *scenes_.back();
}

bool Engine::SetActiveScene(Scene& scene) {
  for (const auto& s : scenes_) {
    if (s.get() == &scene) {
      activeScene_ = &scene;
      return true;
    }
  }
  return false;
}

void Engine::UnloadScene(Scene& scene) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(),
                         [&](const auto& s) { return s.get() == &scene; });
  if (it == scenes_.end()) return;
  for (SceneObject* root : scene.GetRootObjects()) Destroy(*root);
  scene.loaded_ = false;
  // The roots are only marked so far and still refer to this scene, so it is parked here until
  // ProcessDestroyQueue has freed them.
  unloading_.push_back(std::move(*it));
  scenes_.erase(it);
  // Chosen after the erase, so the scene being unloaded cannot be picked again; when it was the
  // last one, an empty scene takes its place.
  if (activeScene_ == &scene) {
    activeScene_ = scenes_.empty() ? &NewScene("Untitled", -1, "") : scenes_.front().get();
  }
}

}  // namespace engine
