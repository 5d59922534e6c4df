#pragma once

#include "platform/core/component.h"

// On a kill volume: destroys every scene object that enters it, whatever it is.
class DestroyGarbage : public engine::Component {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
};
