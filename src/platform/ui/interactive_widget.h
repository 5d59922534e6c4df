#pragma once

#include "platform/core/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_handlers.h"

namespace engine {

// The base of widgets the player uses (Button, Slider, InputField): whether it can be used now,
// and the state the pointer leaves it in, which its graphic shows (the drawing side tints it).
//
// The UI event system drives the state: Highlighted while the pointer is over the widget,
// Pressed while the left button or a finger pressed on it is held (also when the pointer
// wanders off), Disabled while it is not interactable.
class InteractiveWidget : public Component,
                          public PointerEnterHandler,
                          public PointerExitHandler,
                          public PointerDownHandler,
                          public PointerUpHandler {
 public:
  enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

  bool interactable = true;
  Graphic* graphic = nullptr;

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

 protected:
  InteractiveWidget() = default;

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
};

}  // namespace engine
