/*
 * Stores scene objects as instance ids, with 0 for null, and looks the id up again on each read,
 * so a destroyed object gives null rather than a dangling pointer.
 */
#include "boot/refer_scene_objects.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

std::vector<engine::SceneObject*> ReferSceneObjects::monos() const {
  std::vector<engine::SceneObject*> out;
  out.reserve(monoIds_.size());
  // A lost object leaves a null in its place, so positions still match those in names.
  for (int id : monoIds_) out.push_back(Resolve(id));
  return out;
}

void ReferSceneObjects::SetMonos(std::vector<engine::SceneObject*> objects) {
  monoIds_.clear();
  monoIds_.reserve(objects.size());
  for (engine::SceneObject* object : objects) {
    monoIds_.push_back(object == nullptr ? 0 : object->instanceId());
  }
}

engine::SceneObject* ReferSceneObjects::Get(std::string_view n) const {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != n) continue;
    // The first equal name decides: if it has no id or its object is gone, later duplicates are
    // not tried.
    return i < monoIds_.size() ? Resolve(monoIds_[i]) : nullptr;
  }
  return nullptr;
}

engine::SceneObject* ReferSceneObjects::GetByIndex(int index) const {
  // With 3 objects, index 1 reads element 0 and index 3 reads element 2; 0 and 4 give null.
  if (index < 1 || index > Length()) return nullptr;
  return Resolve(monoIds_[static_cast<std::size_t>(index - 1)]);
}

engine::SceneObject* ReferSceneObjects::Resolve(int id) const {
  if (id == 0) return nullptr;
  engine::SceneObject* object = engine().ObjectById(id);
  return object != nullptr && !object->destroyed() ? object : nullptr;
}
