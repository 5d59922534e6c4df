/*
 * Keeps a point list and turns it into a Bullet convex hull when a shape is asked for.
 */
#include "platform/physics/mesh_collider.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

namespace engine {

void MeshCollider::SetPoints(std::vector<Vector3> points) {
  points_ = std::move(points);
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::MakeShape(Vector3 scale) const {
  if (points_.size() < 4) return nullptr;
  auto hull = std::make_unique<btConvexHullShape>();
  for (const Vector3& p : points_)
    hull->addPoint(physics_detail::ToBt(Vector3::Scale(p, scale)), false);
  // The points were added with the bounds update switched off, so the box is computed once here
  // instead of once per point.
  hull->recalcLocalAabb();
  return hull;
}

}  // namespace engine
