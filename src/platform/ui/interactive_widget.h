#pragma once

#include "platform/core/component.h"
#include "platform/ui/graphic.h"

namespace engine {

// The base of widgets the player uses (Button, Slider, InputField): whether it can be used now,
// and the graphic that shows its state (tinting it comes with drawing).
class InteractiveWidget : public Component {
 public:
  bool interactable = true;
  Graphic* graphic = nullptr;

  // interactable, active and enabled, and no canvas group above it forbids interaction.
  bool IsInteractable() const;

 protected:
  InteractiveWidget() = default;
};

}  // namespace engine
