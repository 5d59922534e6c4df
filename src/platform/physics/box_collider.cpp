/*
 * Keeps a box's full edge lengths non-negative and builds the Bullet box from them and the scale.
 */
#include "platform/physics/box_collider.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace engine {

void BoxCollider::SetSize(Vector3 size) {
  size_ = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(Vector3 scale) const {
  // Bullet wants half extents: size 2 at scale -3 gives -3, made 3 below.
  const Vector3 half = Vector3::Scale(size_, scale) * 0.5f;
  return std::make_unique<btBoxShape>(
      btVector3(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)));
}

}  // namespace engine
