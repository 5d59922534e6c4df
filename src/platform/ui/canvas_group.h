#pragma once

#include "platform/core/component.h"

namespace engine {

class SceneObject;

// Fades and locks a whole part of the UI at once: the group's settings apply to its object and
// everything under it. Groups nest; a disabled group has no effect.
class CanvasGroup : public Component {
 public:
  // Widgets under the group can be used.
  bool interactable = true;
  // Graphics under the group can be hit by pointer tests.
  bool blocksRaycasts = true;

  float alpha() const { return alpha_; }
  // Clamped into 0..1; NaN counts as 0.
  void SetAlpha(float alpha);

  // The product of the alphas of the enabled groups on the object and its parents (1 when there
  // is none): the opacity drawing applies to the object's graphics.
  static float EffectiveAlpha(const SceneObject& object);
  // False when an enabled group on the object or its parents is not interactable.
  static bool AllowsInteraction(const SceneObject& object);

 private:
  float alpha_ = 1.0f;
};

}  // namespace engine
