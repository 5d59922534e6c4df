/*
 * Destroys a scene's roots where SceneObject is a complete type, and lists them as non-owning
 * pointers.
 */
#include "platform/core/scene.h"

#include "platform/core/scene_object.h"

namespace engine {

Scene::~Scene() = default;

std::vector<SceneObject*> Scene::GetRootObjects() const {
  std::vector<SceneObject*> out;
  out.reserve(roots_.size());
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

}  // namespace engine
