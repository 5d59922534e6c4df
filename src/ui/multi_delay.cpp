#include "ui/multi_delay.h"

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/scene_object.h"

namespace {

// Looks the object up again by id when the wait is over: it may have been destroyed meanwhile.
engine::Routine ShowAfter(engine::Engine& engine, int objectId, float seconds) {
  co_await engine::WaitForSeconds{seconds};
  if (engine::SceneObject* object = engine.ObjectById(objectId)) object->SetActive(true);
}

}  // namespace

void MultiDelay::Start() {
  for (std::size_t i = 0; i < monos.size(); ++i) {
    engine::SceneObject* object = monos[i];
    if (object != nullptr) object->SetActive(false);
    if (i >= delay_sceond_list.size()) {
      engine().log().Error("ui", "MultiDelay: no delay for object {} of {}", i, monos.size());
      return;
    }
    if (object != nullptr) {
      StartRoutine(ShowAfter(engine(), object->instanceId(), delay_sceond_list[i]));
    }
  }
}
