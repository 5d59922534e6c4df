/*
 * Turns the state of button 0 and the pointer position into strokes on a ScratchCard, and
 * describes the component to the class registry. Update reads sampled state, not events, so it
 * sees a press only in the frame whose Sample raised it.
 */
#include "platform/input/scratch_pointer_input.h"

#include "platform/core/class_builder.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/ui/scratch_card.h"

namespace engine {

void ScratchPointerInput::Update() {
  ScratchCard* target = card.get();
  if (target == nullptr) target = sceneObject().GetComponent<ScratchCard>();
  if (target == nullptr) return;
  Input& input = engine().Service<Input>();
  const Vector2 at = input.mousePosition();
  if (input.GetMouseButtonDown(0)) {
    target->BeginStroke(at);
  } else if (input.GetMouseButton(0)) {
    target->ContinueStroke(at);
  }
  // Tested apart from the press, so a tap within one frame still begins and ends its stroke.
  if (input.GetMouseButtonUp(0)) {
    // A release that arrived with the last move still scratches up to where it happened.
    if (!input.GetMouseButtonDown(0)) target->ContinueStroke(at);
    target->EndStroke();
  }
}

void RegisterScratchPointerClass(ClassRegistry& registry) {
  if (registry.Find("ScratchPointerInput") != nullptr) return;  // described already
  Describe<ScratchPointerInput>(registry, "ScratchPointerInput", "Component")
      .Field("card", &ScratchPointerInput::card);
}

}  // namespace engine
