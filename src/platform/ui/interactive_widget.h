#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_handlers.h"

namespace engine {

// The base of widgets the player uses (Button, Slider, InputField): whether it can be used now,
// and the state the pointer leaves it in, which its graphic shows.
//
// The UI event system drives the state through the pointer handlers below: Disabled while the
// widget is not interactable (see IsInteractable), else Pressed while the left button or a
// finger pressed on it is held (also when the pointer wanders off), else Highlighted while the
// pointer is over it, else Normal.
// With the ColorTint transition, drawing multiplies the target graphic's colour (`graphic`, or
// the first graphic on the widget's own object when it is null) by the state's colour times
// colorMultiplier.
class InteractiveWidget : public Component,
                          public PointerEnterHandler,
                          public PointerExitHandler,
                          public PointerDownHandler,
                          public PointerUpHandler {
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
  SelectionState currentSelectionState() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }

  void OnPointerEnter(PointerEventData& data) override;
  void OnPointerExit(PointerEventData& data) override;
  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnDisable() override;

  // The graphic the transition tints; null when there is none.
  Graphic* targetGraphic() const;
  // The tint of the current state (white for Transition::None), clamped into 0..1.
  Color StateTint() const;

 protected:
  InteractiveWidget() = default;

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
};

}  // namespace engine
