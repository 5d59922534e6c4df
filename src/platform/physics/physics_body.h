#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/physics/physics_tag.h"

namespace engine {

class Collider;
class PhysicsWorld;

// How AddForce applies its vector.
enum class ForceMode {
  Force,           // newtons, over the next step (mass counts)
  Impulse,         // newton seconds, at once (mass counts)
  VelocityChange,  // metres per second, at once (mass ignored)
  Acceleration,    // metres per second squared, over the next step (mass ignored)
};

// Axes a body may not move along or turn about (bit flags, combine with |).
enum BodyConstraints : int {
  kConstraintsNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
};

// Makes its object move under physics: a rigid body built from the solid colliders of the same
// object (trigger colliders follow it). The body's origin, and its centre of mass, is the
// object's origin; its pose is the transform's world position and rotation.
//
// - Dynamic (default): gravity, forces and contacts move it; after every physics step the body
//   writes its pose back to the transform. Setting the transform's local position or rotation
//   between steps teleports the body (its velocity is kept).
// - Kinematic (isKinematic): moves only where it is told. MovePosition / MoveRotation set the
//   pose reached at the end of the next physics step; the body gets the velocity of that move,
//   so it shoves dynamic bodies and carries them by friction. Setting the transform instead
//   teleports it without a velocity. A kinematic body that stands still for a step sleeps (so
//   a heap resting against it can sleep too); its next move or teleport wakes it.
// - Sleeping: a body whose island stays slower than the sleep thresholds for two seconds stops
//   being simulated until something touches it, a force is added or WakeUp is called.
// - Continuous collision (against tunnelling of thin or fast bodies): set ccdMotionThreshold
//   (the motion in one step above which the sweep runs, 0 = off) and ccdSweptSphereRadius (the
//   radius of the swept sphere, a little less than the body's half thickness).
//
// Velocities and forces need the body to be in the world (active and enabled): before that
// they are refused with a warning, and the getters answer zero.
class PhysicsBody : public Component {
 public:
  ~PhysicsBody() override;

  float mass() const { return mass_; }
  // Values that are not positive and finite are refused with a warning.
  void SetMass(float mass);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool use);
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool kinematic);
  // Linear and angular damping, 0 upwards (Bullet clamps to 0..1 per second).
  float drag() const { return drag_; }
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);
  int constraints() const { return constraints_; }
  void SetConstraints(int constraints);
  float ccdMotionThreshold() const { return ccdMotionThreshold_; }
  void SetCcdMotionThreshold(float threshold);
  float ccdSweptSphereRadius() const { return ccdSweptSphereRadius_; }
  void SetCcdSweptSphereRadius(float radius);
  // Speeds below which the body may fall asleep (Bullet's defaults: 0.8 m/s and 1 rad/s).
  float linearSleepThreshold() const { return linearSleepThreshold_; }
  void SetLinearSleepThreshold(float threshold);
  float angularSleepThreshold() const { return angularSleepThreshold_; }
  void SetAngularSleepThreshold(float threshold);

  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  // Radians per second about each world axis.
  Vector3 angularVelocity() const;
  void SetAngularVelocity(Vector3 w);
  // The pose of the body in the physics world (for a kinematic body, where it is now, not the
  // pending move).
  Vector3 position() const;
  Quaternion rotation() const;

  // The pose a kinematic body reaches at the end of the next physics step. On a dynamic body
  // these set the transform, a teleport picked up by the next step.
  void MovePosition(Vector3 position);
  void MoveRotation(Quaternion rotation);

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  // A force at a world point: a push at the centre plus the torque about it.
  void AddForceAtPosition(Vector3 force, Vector3 point, ForceMode mode = ForceMode::Force);
  // A push away from `position` (lifted by `upwardsModifier` below the body, as blasts throw
  // things up), falling off linearly to zero at `radius`; nothing beyond it. Applied at the
  // body's centre.
  void AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  bool inWorld() const { return world_ != nullptr; }
  // The solid colliders that make up the body's shape, in component order.
  const std::vector<Collider*>& colliders() const { return colliders_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  friend class Collider;

  // The pose source of a kinematic body: Bullet reads the target of the step from here and
  // derives the body's velocity from the move.
  class KinematicMotion : public btMotionState {
   public:
    btTransform pose = btTransform::getIdentity();
    void getWorldTransform(btTransform& out) const override { out = pose; }
    void setWorldTransform(const btTransform& /*in*/) override {}
  };

  bool RequireWorld(const char* what) const;
  void ApplySettings();
  void ReleaseBody();
  void Build(const std::vector<Collider*>& solid);
  // Rebuilds the body and the object's colliders in the world.
  void RefreshObject();

  bool live_ = false;  // between OnEnable and OnDisable
  float mass_ = 1.0f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  int constraints_ = kConstraintsNone;
  float ccdMotionThreshold_ = 0.0f;
  float ccdSweptSphereRadius_ = 0.0f;
  float linearSleepThreshold_ = 0.8f;
  float angularSleepThreshold_ = 1.0f;

  PhysicsWorld* world_ = nullptr;
  std::unique_ptr<btRigidBody> body_;
  std::unique_ptr<btCompoundShape> compound_;
  std::unique_ptr<btCollisionShape> empty_;
  std::unique_ptr<KinematicMotion> motion_;
  physics_detail::ObjectTag tag_;
  std::vector<Collider*> colliders_;
  // Kept across rebuilds of the Bullet body.
  Vector3 savedVelocity_;
  Vector3 savedAngularVelocity_;
  // What the last sync wrote into the transform, to tell an outside change from our own.
  Vector3 syncedLocalPosition_;
  Quaternion syncedLocalRotation_;
  Vector3 syncedWorldPosition_;
  Quaternion syncedWorldRotation_;
  bool hasMovePosition_ = false;
  bool hasMoveRotation_ = false;
  Vector3 movePosition_;
  Quaternion moveRotation_;
  Vector3 preStepVelocity_;  // the velocity before the current step (for contact records)
};

}  // namespace engine
