#pragma once

#include <string>

#include "common/type_name_of.h"
#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace Com::Zq::Utils {

// The base of lazily made one-per-process components (T is the deriving class itself): the
// first read of Instance finds a T in the loaded scenes or, when there is none, makes a scene
// object named after T that carries one. Reading Instance initialises (Init) an instance that
// is not initialised yet; a T awaking while there is no instance settles one the same way.
//
// Base is the component class T builds on: engine::Component, or a richer component base such
// as engine::Manager (a class cannot derive from Component twice).
//
// Destroying any T, the instance or another one, clears the instance; the next read of
// Instance then finds or makes one again.
template <class T, class Base = engine::Component>
class Singleton : public Base {
 public:
  // The instance, or null. Read it through Instance(engine), which fills it in; it is set only
  // by Instance, Awake and OnDestroy, which keep track of which component holds it.
  static inline T* m_Instance = nullptr;

  // The instance, found or made on first use; null only if making one failed (logged). The
  // engine is a parameter because there is no process-wide engine: each one has its scenes.
  static T* Instance(engine::Engine& engine) {
    if (m_Instance == nullptr) {
      T* instance = FindLive(engine);
      if (instance == nullptr) {
        const std::string name = TypeNameOf<T>(engine.classes());
        // Awake (run at once on the new object) may already take the new component as instance.
        instance = &engine.CreateObject(name).template AddComponent<T>();
        // A component that destroyed itself while it awoke cannot serve.
        if (instance->destroyed()) {
          if (m_Instance == instance) Hold(nullptr);
          engine.log().Error("boot", "Problem during the creation of {}", name);
          return nullptr;
        }
      }
      if (m_Instance == nullptr) Hold(instance);
      if (!m_Instance->Initialized()) m_Instance->Init();
    }
    return m_Instance;
  }

  ~Singleton() override {
    // A component destroyed without its OnDestroy (it never awoke) must not stay the instance.
    if (holdsInstance_) m_Instance = nullptr;
  }

  bool Initialized() const { return initialized; }
  void SetInitialized(bool value) { initialized = value; }

  // Sets the component up; runs once for the instance. Overrides call this base first.
  virtual void Init() { initialized = true; }

  void Awake() override {
    if (m_Instance == nullptr) {
      T* found = FindLive(this->engine());
      Hold(found != nullptr ? found : static_cast<T*>(this));
      if (!initialized) m_Instance->Init();
    }
  }
  // The quit hook: nothing to do here.
  void OnApplicationQuit() override {}
  void OnDestroy() override { Hold(nullptr); }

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
  static void Hold(T* instance) {
    if (m_Instance != nullptr) static_cast<Singleton*>(m_Instance)->holdsInstance_ = false;
    m_Instance = instance;
    if (m_Instance != nullptr) static_cast<Singleton*>(m_Instance)->holdsInstance_ = true;
  }

  // True while m_Instance points at this component.
  bool holdsInstance_ = false;
};

}  // namespace Com::Zq::Utils
