#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/math/vector3.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_tag.h"

namespace engine {

class PhysicsBody;
class PhysicsWorld;

// The base of the shapes that take part in physics. A collider is in the physics world while
// it is active and enabled.
//
// - On an object with a PhysicsBody, a solid collider is part of the body's shape and moves
//   with it. Without a body it is static: it never moves by itself, and moving its transform
//   moves it (the pose is picked up at the start of each physics step).
// - A trigger (isTrigger) has no contact response: bodies pass through it and trigger enter
//   and exit events are raised instead of contact events. A trigger on an object with a body
//   follows the body, with the pose the body had at the start of the step.
// - The shape is built from the fields and the object's world scale (lossyScale) when the
//   collider enters the world, and rebuilt when a shape field or isTrigger changes through its
//   setter. A later change of the scale needs Refresh().
// - `center` is the shape's offset in the object's local space.
// - A collider on a body on another object (a parent) is not supported: the body only gathers
//   the colliders of its own object.
class Collider : public Component {
 public:
  ~Collider() override;

  // Null: PhysicMaterial::Default().
  std::shared_ptr<PhysicMaterial> sharedMaterial;

  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 center);
  // Bullet's collision margin around convex shapes; a negative value keeps Bullet's default
  // (0.04). Box and cylinder shapes keep their outer size: the margin is taken from inside.
  float margin() const { return margin_; }
  void SetMargin(float margin);

  const PhysicMaterial& material() const {
    return sharedMaterial ? *sharedMaterial : PhysicMaterial::Default();
  }
  // A material of this collider's own, so that changing it leaves the other colliders that
  // shared the same asset alone: the first call copies the shared material (or the default one)
  // and makes the copy `sharedMaterial`; later calls return that copy for as long as the
  // collider still uses it. Copies of the object make their own on their first call.
  std::shared_ptr<PhysicMaterial> OwnMaterial();
  // The body this collider belongs to (one on the same object), or null.
  PhysicsBody* attachedBody() const;
  // True while the collider is in the physics world.
  bool inWorld() const { return world_ != nullptr; }
  // Rebuilds the shape and the collider's place in the world from the current fields.
  void Refresh();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  Collider() = default;
  // The shape in the object's local frame, already scaled by `scale`, without `center`.
  virtual std::unique_ptr<btCollisionShape> MakeShape(Vector3 scale) const = 0;
  void ShapeChanged();

 private:
  friend class PhysicsWorld;
  friend class PhysicsBody;

  // Builds shape_ (world code calls this when the collider enters the world).
  void BuildShape();
  void ReleaseObject();

  std::weak_ptr<PhysicMaterial> ownMaterial_;  // the copy OwnMaterial made
  bool live_ = false;                          // between OnEnable and OnDisable
  bool isTrigger_ = false;
  Vector3 center_;
  float margin_ = -1.0f;

  PhysicsWorld* world_ = nullptr;
  std::unique_ptr<btCollisionShape> shape_;
  // Set when the collider is not part of a body's shape (static or trigger).
  std::unique_ptr<btCollisionObject> object_;
  physics_detail::ObjectTag tag_;
  Vector3 scale_ = Vector3::one();  // the scale the shape was built with
  Vector3 lastPosition_;            // world pose last given to object_
  Quaternion lastRotation_;
  int childIndex_ = -1;  // index in the body's compound shape
};

}  // namespace engine
