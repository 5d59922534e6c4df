/*
 * Builds a coin either as a Bullet cylinder or as a convex prism, chosen by the side count; each
 * setter ends in ShapeChanged so that a live collider is rebuilt.
 */
#include "platform/physics/coin_collider.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

void CoinCollider::SetRadius(float radius) {
  radius_ = std::fabs(radius);
  ShapeChanged();
}

void CoinCollider::SetHeight(float height) {
  height_ = std::fabs(height);
  ShapeChanged();
}

void CoinCollider::SetSides(int sides) {
  sides_ = sides < 3 ? 0 : std::min(sides, 64);
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> CoinCollider::MakeShape(Vector3 scale) const {
  // The rim stays circular, so the larger of the x and z scales wins.
  const float r = radius_ * std::max(std::fabs(scale.x), std::fabs(scale.z));
  const float h = 0.5f * height_ * std::fabs(scale.y);
  if (sides_ == 0) return std::make_unique<btCylinderShape>(btVector3(r, h, r));
  // A hull grows by its margin: the points go that much inside, to keep the coin's size.
  const float m = margin() >= 0.0f ? margin() : CONVEX_DISTANCE_MARGIN;
  // The quarter floor keeps thin coins from collapsing: h 0.05 with margin 0.04 leaves 0.01, so
  // 0.0125 is used.
  const float ri = std::max(r - m, 0.25f * r), hi = std::max(h - m, 0.25f * h);
  auto hull = std::make_unique<btConvexHullShape>();
  for (int i = 0; i < sides_; ++i) {
    const float a =
        2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(sides_);
    const float x = ri * std::cos(a), z = ri * std::sin(a);
    hull->addPoint(btVector3(x, hi, z), false);
    hull->addPoint(btVector3(x, -hi, z), false);
  }
  // The points were added with `false`, which puts off the bounds update, so it is done once here.
  hull->recalcLocalAabb();
  return hull;
}

}  // namespace engine
