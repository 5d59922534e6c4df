#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace engine {
class SceneLoadOperation;
}  // namespace engine

// The launch screen of the first scene: it starts loading the scene "SceneLoading" in the
// background at once and lets it go live no sooner than `totalTime` seconds of game time later,
// so the launch screen shows for at least that long.
class LauchScreen : public engine::Component {
 public:
  static constexpr const char* kNextScene = "SceneLoading";

  // Seconds the launch screen shows at least; set in the scene. 0 or less does not hold the load.
  float totalTime = 0.0f;
  // The background load, once started.
  std::shared_ptr<engine::SceneLoadOperation> operation;

  void Start() override;

 private:
  engine::Routine LoadNextScene();
};
