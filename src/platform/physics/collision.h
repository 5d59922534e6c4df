#pragma once

#include <vector>

#include "platform/math/vector3.h"

namespace engine {

class Collider;
class PhysicsBody;
class SceneObject;
class Transform;

// One point where two colliders touch, seen from the receiving object.
struct ContactPoint {
  Vector3 point;
  // Points from the other collider towards this one.
  Vector3 normal;
  // Negative when the shapes overlap.
  float separation = 0.0f;
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// The contact record handed to Component::OnCollisionEnter, seen from the receiving object:
// everything named here is the other side's. Valid during the call only.
struct Collision {
  Collider* collider = nullptr;
  // The other collider's body; null for a static collider.
  PhysicsBody* body = nullptr;
  SceneObject* sceneObject = nullptr;
  Transform* transform = nullptr;
  // This body's velocity minus the other's, as they were before the step that made the contact.
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;
};

}  // namespace engine
