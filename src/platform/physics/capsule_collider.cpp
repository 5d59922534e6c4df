/*
 * Holds a capsule's measures and axis, and turns them into the Bullet capsule for that axis at the
 * given scale.
 */
#include "platform/physics/capsule_collider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace engine {

void CapsuleCollider::SetRadius(float radius) {
  radius_ = std::fabs(radius);
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  height_ = std::fabs(height);
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int direction) {
  if (direction < 0 || direction > 2) return;
  direction_ = direction;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(Vector3 scale) const {
  const float s[3] = {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  const float along = s[direction_];
  // The caps must stay round, so the larger of the two cross scales sets the radius.
  const float across = std::max(s[(direction_ + 1) % 3], s[(direction_ + 2) % 3]);
  const float r = radius_ * across;
  // Bullet's height leaves out the caps. Radius 0.5 and height 2 along y at scale (1, 2, 3) give r
  // 1.5 and straight 4 - 3 = 1.
  const float straight = std::max(0.0f, height_ * along - 2.0f * r);
  switch (direction_) {
    case 0:
      return std::make_unique<btCapsuleShapeX>(r, straight);
    case 2:
      return std::make_unique<btCapsuleShapeZ>(r, straight);
    default:
      return std::make_unique<btCapsuleShape>(r, straight);
  }
}

}  // namespace engine
