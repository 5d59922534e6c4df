#pragma once

#include <type_traits>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace engine {

// A component's reference to a scene object or a component, kept as the target's engine and
// instance id and looked up on every use. A target that was destroyed (or is marked for
// destruction) reads as null, so a field that outlives its object never reaches freed memory.
// Assigning a pointer sets the reference; scene files and scripts see the field as the object
// itself (see ValueTraits and LuaType).
template <class T>
class ObjectRef {
  static_assert(std::is_same_v<T, SceneObject> || std::is_base_of_v<Component, T>);

 public:
  ObjectRef() = default;
  ObjectRef(T* target) { reset(target); }  // NOLINT: a field assigned from a pointer
  ObjectRef& operator=(T* target) {
    reset(target);
    return *this;
  }

  void reset(T* target = nullptr) {
    engine_ = target != nullptr ? &target->engine() : nullptr;
    id_ = target != nullptr ? target->instanceId() : 0;
  }
  // The live target, or null.
  T* get() const {
    if (engine_ == nullptr) return nullptr;
    T* found = nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) {
      found = engine_->ObjectById(id_);
    } else {
      found = dynamic_cast<T*>(engine_->ComponentById(id_));
    }
    return found != nullptr && !found->destroyed() ? found : nullptr;
  }
  // The target's instance id (0 when none was set), whether or not it is still alive.
  int id() const { return id_; }

  bool operator==(const ObjectRef& other) const {
    return id_ == other.id_ && engine_ == other.engine_;
  }

 private:
  Engine* engine_ = nullptr;
  int id_ = 0;
};

}  // namespace engine
