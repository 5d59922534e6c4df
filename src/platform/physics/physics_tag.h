#pragma once

// Internal to the physics folder: what each Bullet collision object of ours points back to,
// and the conversions between the engine's value types and Bullet's.

#include <btBulletDynamicsCommon.h>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"

namespace engine {

class Collider;
class PhysicsBody;
class PhysicsWorld;

namespace physics_detail {

// The user index that marks a collision object as one of ours. Objects made by other code in
// the same process (or by Bullet itself) carry another index and are left alone.
constexpr int kTagIndex = 0x50485953;

// Set as the user pointer of every collision object the physics layer adds to a world.
struct ObjectTag {
  // The body whose rigid body this is; for a standalone collider object, the body on the
  // collider's object if any (trigger colliders of a body follow it).
  PhysicsBody* body = nullptr;
  // The collider of a standalone collider object; null for a body's rigid body, whose colliders
  // are found by child index through the body.
  Collider* collider = nullptr;
  PhysicsWorld* world = nullptr;  // the world the object is in
  int layer = 0;
  bool trigger = false;
  bool rigid = false;  // the object is the body's rigid body
};

inline const ObjectTag* TagOf(const btCollisionObject* object) {
  if (object == nullptr || object->getUserIndex() != kTagIndex) return nullptr;
  return static_cast<const ObjectTag*>(object->getUserPointer());
}

inline btVector3 ToBt(Vector3 v) {
  return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quaternion q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}

}  // namespace physics_detail
}  // namespace engine
