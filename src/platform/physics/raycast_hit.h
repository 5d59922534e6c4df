#pragma once

#include "platform/math/vector3.h"

namespace engine {

class Collider;
class PhysicsBody;
class Transform;

// Where a ray cast met a collider.
struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  // From the ray's origin to `point`.
  float distance = 0.0f;
  Collider* collider = nullptr;
  // The collider's body; null for a static collider.
  PhysicsBody* body = nullptr;
  Transform* transform = nullptr;
};

}  // namespace engine
