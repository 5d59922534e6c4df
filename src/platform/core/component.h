#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/routine.h"

namespace engine {

class Engine;
class SceneObject;
class Transform;
class Collider;
struct Collision;
struct ClassInfo;

// The base of every component: a piece of behaviour or data attached to one scene object.
//
// Lifecycle, driven by the engine (see engine.h for the frame order):
// - Awake: once, when the object first becomes active in a loaded scene (immediately for
//   components added to an active live object; after the whole tree is built for scene loads
//   and template copies, so references between the new objects are already set).
// - OnEnable / OnDisable: whenever the component becomes active-and-enabled or stops being so.
// - Start: once, before the component's first fixed, per-frame or late update. Pending starts
//   run at the beginning of the fixed phase and of the per-frame phase, so a component created
//   during the per-frame or late phase starts (and first updates) in the next frame.
// - Update, LateUpdate, FixedUpdate: every frame / fixed step while active-and-enabled.
// - OnDestroy: once, when the engine really destroys the component at the end of the frame,
//   after OnDisable; only for components that had awoken.
// Event hooks are called on every component of an active object: trigger enter and exit,
// contact begin, and the application's quit, pause and focus.
//
// An exception that escapes a hook is logged at exception level and the frame goes on.
// Constructors must not reach the object or the engine: do that work in Awake.
class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject& sceneObject() const { return *object_; }
  Transform& transform() const;
  Engine& engine() const;
  int instanceId() const { return id_; }
  // The class description, or null for a class that was never described.
  const ClassInfo* classInfo() const { return classInfo_; }
  std::string typeName() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  // True once Destroy was called on the component or its object.
  bool destroyed() const;

  // Starts a routine owned by this component and runs it to its first wait. Routines stop when
  // the component or its object is destroyed, or through StopRoutine / StopAllRoutines.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*contact*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class RoutineScheduler;

  SceneObject* object_ = nullptr;
  const ClassInfo* classInfo_ = nullptr;
  int id_ = 0;
  unsigned callbacks_ = 0;       // which update hooks the class overrides (Engine::kUpdate, ...)
  int slots_[3] = {-1, -1, -1};  // positions in the engine's update lists
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  int startSlot_ = -1;            // position in the engine's start queue
  bool enabledNotified_ = false;  // OnEnable was called and OnDisable not since
  bool destroyed_ = false;
  std::vector<RoutineRecord*> routines_;
};

}  // namespace engine
