#pragma once

#include "platform/physics/collider.h"

namespace engine {

// A coin: a flat cylinder of `radius` and `height` (full thickness) standing on the local y axis.
//
// `sides` 0 is Bullet's exact cylinder. 3 or more builds a prism with that many sides instead
// (a convex hull, the rim's corners on the circle). Bullet tests both with its general convex
// algorithm, so in a large heap a prism costs about what the cylinder costs; the square
// BoxCollider is the cheap coin (see README.md, "The coin table", and bench/physics_bench.cpp).
class CoinCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);
  int sides() const { return sides_; }
  // 1 and 2 count as 0; more than 64 is taken as 64.
  void SetSides(int sides);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(Vector3 scale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 0.1f;
  int sides_ = 0;
};

}  // namespace engine
