#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/component.h"

namespace engine {
class SceneObject;
}

// Shows a list of scene objects one by one: when the component starts, every object of `monos`
// is hidden and object i is shown again after delay_sceond_list[i] seconds of game time,
// counted from the start. There must be a delay for every object: at the first object without
// one the start stops with an error, that object stays hidden and the rest stay as they were.
class MultiDelay : public engine::Component {
 public:
  std::vector<engine::SceneObject*> monos;
  std::vector<float> delay_sceond_list;

  // The number of objects.
  std::size_t Length() const { return monos.size(); }

  void Start() override;
};
