#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/ui/graphic.h"

namespace engine {

// The base of widgets the player uses (Button, Slider, InputField): whether it can be used now,
// and the graphic that shows its state.
//
// State: Disabled when the widget is not interactable (see IsInteractable), else Pressed while a
// pointer that went down on it is held, else Highlighted while a pointer is over it, else
// Normal. The input layer reports the pointer with SetPointerInside and SetPointerDown.
// With the ColorTint transition, drawing multiplies the target graphic's colour (`graphic`, or
// the first graphic on the widget's own object when it is null) by the state's colour times
// colorMultiplier.
class InteractiveWidget : public Component {
 public:
  enum class Transition { None, ColorTint };
  enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

  bool interactable = true;
  Graphic* graphic = nullptr;
  Transition transition = Transition::ColorTint;
  Color normalColor = Color::white();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;

  // interactable, active and enabled, and no canvas group above it forbids interaction.
  bool IsInteractable() const;

  void SetPointerInside(bool inside) { pointerInside_ = inside; }
  void SetPointerDown(bool down) { pointerDown_ = down; }
  SelectionState currentSelectionState() const;
  // The graphic the transition tints; null when there is none.
  Graphic* targetGraphic() const;
  // The tint of the current state (white for Transition::None), clamped into 0..1.
  Color StateTint() const;

  void OnDisable() override;

 protected:
  InteractiveWidget() = default;

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
};

}  // namespace engine
