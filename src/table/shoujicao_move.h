#pragma once

#include "platform/core/component.h"
#include "platform/core/object_ref.h"

// Swings a moving catch slot sideways between two fixed world limits. Every frame while
// `state` is set: with LeftGo's world x beyond kLeftLimit a speed is drawn from
// [kMinSpeed, kMaxSpeed]; otherwise, with RightGO's world x beyond kRightLimit, one from
// [-kMaxSpeed, -kMinSpeed]; then the slot moves by speed x frame time along its own x axis.
// Past a limit a new speed is drawn every frame. Draws come from the engine's UtilRandom. A
// missing end marker counts as within its limit.
class shoujicaoMove : public engine::Component {
 public:
  static constexpr float kLeftLimit = -11.8f;
  static constexpr float kRightLimit = -16.1f;
  static constexpr float kMinSpeed = 0.3f;
  static constexpr float kMaxSpeed = 1.5f;

  bool state = true;
  // The end markers, held by instance id: a destroyed marker counts as missing.
  engine::ObjectRef<engine::SceneObject> LeftGo;
  engine::ObjectRef<engine::SceneObject> RightGO;
  float speed = 0.5f;  // scene units per second along the slot's own x axis

  void Update() override;
};
