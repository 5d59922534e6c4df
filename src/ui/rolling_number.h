#pragma once

#include "platform/render/text_mesh.h"
#include "ui/roll_counter.h"

// The rolling counter on a 3D text mesh of its scene object (see RollCounter). It shows "$"
// followed by the formatted number; the auto-scale rule counts the characters of the number
// alone. Registered for scripts.
class RollingNumber : public RollCounter<engine::TextMesh> {
 public:
  static constexpr const char* kPrefix = "$";

  RollingNumber();

  // The current value; setting it leaves the text as it is until the next update.
  double CurrentValue() const { return currentValue; }
  void SetCurrentValue(double value) { currentValue = value; }
};
