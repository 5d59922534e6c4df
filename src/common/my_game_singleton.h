#pragma once

#include <string>

#include "common/type_name_of.h"
#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/instance_slot.h"

namespace MyGame::Components {

// The base of the game's single-instance components (T is the deriving class itself). The first
// T to awake becomes the instance and its object is kept across scene loads; a T that awakes
// while another is the instance destroys its whole object, so scenes that all carry the object
// leave exactly one of it alive. The instance is kept per engine (engine::InstanceSlot): two
// engines in one process each have their own.
//
// Base is the component class T builds on: engine::Component, or a richer component base such
// as engine::Manager (a class cannot derive from Component twice).
//
// Lifecycle: Awake sets TypeName and settles the instance (GameSetup runs for the instance
// only); Start runs AfterGameSetup; quitting and pausing run SaveState; OnDestroy of the
// instance runs SaveState and then GameDestroy, which clears the instance.
template <class T, class Base = engine::Component>
class Singleton : public Base {
 public:
  // The live instance of the engine, or null.
  static T* Instance(engine::Engine& engine) { return Slot::Get(engine); }
  // Replaces the engine's instance (null clears it). The component given must be alive and
  // belong to that engine.
  static void SetInstance(engine::Engine& engine, T* instance) {
    if (T* old = Slot::Get(engine)) static_cast<Singleton*>(old)->holdsInstance_ = false;
    Slot::Set(engine, instance);
    if (instance != nullptr) static_cast<Singleton*>(instance)->holdsInstance_ = true;
  }
  static bool IsActive(engine::Engine& engine) { return Slot::Get(engine) != nullptr; }

  // The name of T: its described class name, else its C++ name. Set in Awake.
  std::string TypeName;

  ~Singleton() override {
    // A component destroyed without its OnDestroy (it never awoke) must not stay the instance.
    if (holdsInstance_) Slot::Release(this->engine(), this);
  }

  // Runs in Start, once the instance is set up.
  virtual void AfterGameSetup() {}
  void OnApplicationQuit() override { SaveState(); }
  void OnApplicationPause(bool /*paused*/) override { SaveState(); }
  // Runs once, when this component becomes the instance: keeps its object across scene loads.
  virtual void GameSetup() { this->engine().KeepAcrossLoads(this->sceneObject()); }
  // Saves what must survive the process; nothing here.
  virtual void SaveState() {}
  // Runs when the instance is destroyed: clears the instance.
  virtual void GameDestroy() { SetInstance(this->engine(), nullptr); }

  void Awake() override {
    TypeName = TypeNameOf<T>(this->engine().classes());
    if (Slot::Get(this->engine()) == nullptr) {
      SetInstance(this->engine(), static_cast<T*>(this));
      GameSetup();
    } else if (!IsInstance()) {
      this->engine().Destroy(this->sceneObject());
    }
  }
  void Start() override { AfterGameSetup(); }
  void OnDestroy() override {
    if (IsInstance()) {
      SaveState();
      GameDestroy();
    }
  }

 private:
  using Slot = engine::InstanceSlot<T>;

  bool IsInstance() const {
    const T* held = Slot::Get(this->engine());
    return held != nullptr && static_cast<const Singleton*>(held) == this;
  }

  // True while the engine's slot points at this component.
  bool holdsInstance_ = false;
};

}  // namespace MyGame::Components
