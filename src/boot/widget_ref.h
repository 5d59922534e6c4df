#pragma once

#include <string_view>
#include <type_traits>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

// A reference from a boot component to a widget or scene object of its scene, kept as the
// target's instance id and looked up on use. A target that was destroyed (or is marked for
// destruction) reads as null, so a dialog or controller that outlives one of its widgets never
// touches freed memory.
template <class T>
class WidgetRef {
 public:
  void Set(T* target) { id_ = target == nullptr ? 0 : target->instanceId(); }
  T* Get(const engine::Engine& engine) const {
    if (id_ == 0) return nullptr;
    T* found = nullptr;
    if constexpr (std::is_same_v<T, engine::SceneObject>) {
      found = engine.ObjectById(id_);
    } else {
      found = dynamic_cast<T*>(engine.ComponentById(id_));
    }
    return found != nullptr && !found->destroyed() ? found : nullptr;
  }

 private:
  int id_ = 0;
};

// The T component of the descendant of `root` at `path` ("exitBG/tip"), or null.
template <class T>
T* FindWidget(const engine::Transform& root, std::string_view path) {
  engine::Transform* found = root.Find(path);
  return found == nullptr ? nullptr : found->sceneObject().template GetComponent<T>();
}
