#pragma once

#include <string>

#include "common/type_name_of.h"
#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/instance_slot.h"
#include "platform/core/scene_object.h"

namespace Com::Zq::Utils {

// The base of lazily made single-instance components (T is the deriving class itself): the
// first read of Instance finds a T in the loaded scenes or, when there is none, makes a scene
// object named after T that carries one. Reading Instance initialises (Init) an instance that
// is not initialised yet; a T awaking while there is no instance settles one the same way.
//
// Base is the component class T builds on: engine::Component, or a richer component base such
// as engine::Manager (a class cannot derive from Component twice).
//
// Destroying any T, the instance or another one, clears the instance; the next read of
// Instance then finds or makes one again.
//
// The instance is kept per engine (engine::InstanceSlot): two engines in one process each find
// or make their own.
//
// An object made by Instance belongs to the scene active at that moment and goes with it, unless
// T declares `static constexpr bool kKeptAcrossLoads = true;`: then the object it makes for
// itself is kept across scene loads (a service of the whole run must not vanish with the scene
// that happened to be active at its first use). An instance found on another object is never
// moved.
template <class T, class Base = engine::Component>
class Singleton : public Base {
 public:
  // The engine's instance as it stands, or null: read without finding or making one. It is set
  // only by Instance, Awake and OnDestroy, which keep track of which component holds it.
  static T* m_Instance(engine::Engine& engine) { return Slot::Get(engine); }

  // The instance, found or made on first use; null only if making one failed (logged). The
  // engine is a parameter because there is no process-wide engine: each one has its scenes.
  static T* Instance(engine::Engine& engine) {
    if (Slot::Get(engine) == nullptr) {
      T* instance = FindLive(engine);
      if (instance == nullptr) {
        const std::string name = TypeNameOf<T>(engine.classes());
        // Awake (run at once on the new object) may already take the new component as instance.
        engine::SceneObject& made = engine.CreateObject(name);
        instance = &made.template AddComponent<T>();
        // A component that destroyed itself while it awoke cannot serve.
        if (instance->destroyed()) {
          if (Slot::Get(engine) == instance) Hold(engine, nullptr);
          engine.log().Error("boot", "Problem during the creation of {}", name);
          return nullptr;
        }
        if constexpr (T::kKeptAcrossLoads) engine.KeepAcrossLoads(made);
      }
      if (Slot::Get(engine) == nullptr) Hold(engine, instance);
      if (T* held = Slot::Get(engine); !held->Initialized()) held->Init();
    }
    return Slot::Get(engine);
  }

  ~Singleton() override {
    // A component destroyed without its OnDestroy (it never awoke) must not stay the instance.
    if (holdsInstance_) Slot::Release(this->engine(), this);
  }

  // Whether the object Instance makes is kept across scene loads (see above); T may hide it.
  static constexpr bool kKeptAcrossLoads = false;

  bool Initialized() const { return initialized; }
  void SetInitialized(bool value) { initialized = value; }

  // Sets the component up; runs once for the instance. Overrides call this base first.
  virtual void Init() { initialized = true; }

  void Awake() override {
    engine::Engine& e = this->engine();
    if (Slot::Get(e) == nullptr) {
      T* found = FindLive(e);
      Hold(e, found != nullptr ? found : static_cast<T*>(this));
      if (!initialized) Slot::Get(e)->Init();
    }
  }
  // The quit hook: nothing to do here.
  void OnApplicationQuit() override {}
  void OnDestroy() override { Hold(this->engine(), nullptr); }

 protected:
  // Whether Init has run for this component.
  bool initialized = false;

 private:
  // The first T of the loaded scenes (inactive ones too) whose destruction is not pending.
  static T* FindLive(engine::Engine& engine) {
    for (T* candidate : engine.FindComponents<T>(true)) {
      if (!candidate->destroyed()) return candidate;
    }
    return nullptr;
  }
  using Slot = engine::InstanceSlot<T>;

  static void Hold(engine::Engine& engine, T* instance) {
    if (T* old = Slot::Get(engine)) static_cast<Singleton*>(old)->holdsInstance_ = false;
    Slot::Set(engine, instance);
    if (instance != nullptr) static_cast<Singleton*>(instance)->holdsInstance_ = true;
  }

  // True while the engine's slot points at this component.
  bool holdsInstance_ = false;
};

}  // namespace Com::Zq::Utils
