#pragma once

#include "platform/ui/text.h"
#include "ui/roll_counter.h"

// The rolling counter on a UI text widget of its scene object (see RollCounter for the roll,
// the text format and the settings). Registered for scripts.
class RollNum : public RollCounter<engine::Text> {
 public:
  RollNum();
};
