#include "boot/lauch_screen.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_manager.h"

#define ENGINE_LOG_DOMAIN "boot"

void LauchScreen::Start() {
  StartRoutine(LoadNextScene());
}

engine::Routine LauchScreen::LoadNextScene() {
  try {
    operation = engine().scenes().LoadSceneAsync(kNextScene);
  } catch (const engine::SceneLoadError& e) {
    ENGINE_LOG_ERROR(engine().log(), "the launch screen cannot load the next scene: {}", e.what());
    co_return;
  }
  operation->SetAllowSceneActivation(false);
  // A wait always ends in a later frame: without a time to show, the load is not held at all
  // and the scene goes live in the next frame.
  if (std::isfinite(totalTime) && totalTime > 0.0f) {
    co_await engine::WaitForSeconds{static_cast<double>(totalTime)};
  }
  operation->SetAllowSceneActivation(true);
}
