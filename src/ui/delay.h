#pragma once

#include "platform/core/component.h"

// Hides its own scene object (and so everything under it) when the component starts and shows
// it again after delayTime seconds of game time.
class Delay : public engine::Component {
 public:
  float delayTime = 1.0f;

  void Start() override;
};
