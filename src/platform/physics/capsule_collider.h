#pragma once

#include "platform/physics/collider.h"

namespace engine {

// A capsule around `center`: `height` is the whole length, caps included, along the local axis
// `direction` (0 x, 1 y, 2 z); a height below twice the radius gives a sphere.
class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);
  int direction() const { return direction_; }
  // Values other than 0, 1 and 2 are refused.
  void SetDirection(int direction);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(Vector3 scale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace engine
