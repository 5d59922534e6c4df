#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

namespace engine {
class SceneObject;
}  // namespace engine

// A name-to-object table set up in the scene: `names` and `monos` are parallel lists, so that a
// controller finds its widgets by a name of the scene's choosing rather than by their place in
// the hierarchy. Objects are kept by instance id: one that was destroyed reads as null.
class ReferSceneObjects : public engine::Component {
 public:
  std::vector<std::string> names;

  std::vector<engine::SceneObject*> monos() const;
  void SetMonos(std::vector<engine::SceneObject*> objects);

  // The number of objects.
  int Length() const { return static_cast<int>(monoIds_.size()); }
  // The object listed under the first entry of `names` equal to `n`, or null.
  engine::SceneObject* Get(std::string_view n) const;
  // The object at the 1-based `index`, or null outside 1 to Length().
  engine::SceneObject* GetByIndex(int index) const;

 private:
  engine::SceneObject* Resolve(int id) const;

  std::vector<int> monoIds_;
};
