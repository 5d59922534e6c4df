#include "platform/ui/interactive_widget.h"

#include "platform/core/scene_object.h"
#include "platform/ui/canvas_group.h"

namespace engine {

bool InteractiveWidget::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(sceneObject());
}

InteractiveWidget::SelectionState InteractiveWidget::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void InteractiveWidget::OnPointerEnter(PointerEventData& /*data*/) {
  pointerInside_ = true;
}

void InteractiveWidget::OnPointerExit(PointerEventData& /*data*/) {
  pointerInside_ = false;
}

void InteractiveWidget::OnPointerDown(PointerEventData& data) {
  if (data.button != 0 || !IsInteractable()) return;
  pointerDown_ = true;
}

void InteractiveWidget::OnPointerUp(PointerEventData& data) {
  if (data.button != 0) return;
  pointerDown_ = false;
}

void InteractiveWidget::OnDisable() {
  pointerInside_ = false;
  pointerDown_ = false;
}

}  // namespace engine
