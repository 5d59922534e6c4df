/*
 * Turns the scene object off in Start and leaves a timed routine to turn it back on.
 */
#include "ui/delay.h"

#include "platform/core/routine.h"
#include "platform/core/scene_object.h"

namespace {

engine::Routine ShowAfter(engine::SceneObject& object, float seconds) {
  co_await engine::WaitForSeconds{seconds};
  object.SetActive(true);
}

}  // namespace

void Delay::Start() {
  sceneObject().SetActive(false);
  StartRoutine(ShowAfter(sceneObject(), delayTime));
}
