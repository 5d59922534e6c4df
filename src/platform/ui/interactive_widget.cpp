/*
 * Tracks two pointer flags and derives the widget's state and tint from them on demand. Because
 * the state is not stored, a change to interactable or to a canvas group above shows at the next
 * query, without any notification.
 */
#include "platform/ui/interactive_widget.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/ui/canvas_group.h"

namespace engine {

bool InteractiveWidget::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(sceneObject());
}

InteractiveWidget::SelectionState InteractiveWidget::currentSelectionState() const {
  // The order sets the priority: a locked widget reads as Disabled even while held, and a held one
  // as Pressed even after the pointer has left.
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Graphic* InteractiveWidget::targetGraphic() const {
  if (graphic != nullptr) return graphic;
  return sceneObject().GetComponent<Graphic>();
}

Color InteractiveWidget::StateTint() const {
  if (transition == Transition::None) return Color::white();
  Color c = normalColor;
  switch (currentSelectionState()) {
    case SelectionState::Normal:
      break;
    case SelectionState::Highlighted:
      c = highlightedColor;
      break;
    case SelectionState::Pressed:
      c = pressedColor;
      break;
    case SelectionState::Disabled:
      c = disabledColor;
      break;
  }
  const float m = colorMultiplier;
  // Clamped per channel, alpha included: 0.78 with a multiplier of 2 gives 1, not 1.56.
  return {std::clamp(c.r * m, 0.0f, 1.0f), std::clamp(c.g * m, 0.0f, 1.0f),
          std::clamp(c.b * m, 0.0f, 1.0f), std::clamp(c.a * m, 0.0f, 1.0f)};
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
  // Unlike the press, the release does not ask IsInteractable: a widget locked while held must
  // still let go, or it would read as Pressed once unlocked.
  if (data.button != 0) return;
  pointerDown_ = false;
}

void InteractiveWidget::OnDisable() {
  // A pointer held when the widget went away is not held when it comes back.
  pointerInside_ = false;
  pointerDown_ = false;
}

}  // namespace engine
