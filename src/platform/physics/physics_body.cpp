/*
 * Wraps a Bullet rigid body that can be torn down and rebuilt while the component keeps its
 * settings and velocity. Enabling, disabling or switching the kinematic state asks the physics
 * world to refresh the object; Build makes the shape, body and tag from the solid colliders, and
 * ReleaseBody saves the velocities and takes it all down. Settings are stored in fields first, so
 * those made without a body take effect at the next Build. Velocity and force calls need an
 * existing body and leave a kinematic one alone.
 */
#include "platform/physics/physics_body.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

#define ENGINE_LOG_DOMAIN "physics"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;

PhysicsBody::~PhysicsBody() {
  if (world_ != nullptr) {
    // Release comes first because it takes the Bullet body out through world_.
    ReleaseBody();
    world_->Unregister(*this);
  }
}

bool PhysicsBody::RequireWorld(const char* what) const {
  if (body_ != nullptr) return true;
  engine().log().WarningOnce(std::string("physics.notInWorld.") + what, ENGINE_LOG_DOMAIN,
                             std::string(what) + " ignored: the body of '" + sceneObject().path() +
                                 "' is not in the physics world");
  return false;
}

void PhysicsBody::SetMass(float mass) {
  // NaN fails the comparison and infinity fails isfinite; either way the old mass stays.
  if (!(mass > 0.0f) || !std::isfinite(mass)) {
    ENGINE_LOG_WARNING(engine().log(), "mass {} refused on '{}': it must be positive", mass,
                       sceneObject().path());
    return;
  }
  mass_ = mass;
  // A kinematic body has mass 0 in Bullet, so its new mass waits in mass_ until Build makes a
  // dynamic body.
  if (body_ != nullptr && !isKinematic_) {
    btVector3 inertia(0, 0, 0);
    body_->getCollisionShape()->calculateLocalInertia(mass_, inertia);
    body_->setMassProps(mass_, inertia);
    // setMassProps changes the local inertia only; the world-space tensor has to be brought up to
    // date separately.
    body_->updateInertiaTensor();
  }
}

void PhysicsBody::SetUseGravity(bool use) {
  useGravity_ = use;
  if (body_ != nullptr) {
    ApplySettings();
    // ApplySettings zeroes the body's gravity when it is switched off but does not restore it, so
    // the world's value is given back here.
    if (use && world_ != nullptr) body_->setGravity(ToBt(world_->gravity()));
    body_->activate(true);
  }
}

void PhysicsBody::SetIsKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  // The kinematic state decides the mass, motion state and flags chosen in Build, so a change
  // needs a new body.
  RefreshObject();
}

void PhysicsBody::SetDrag(float drag) {
  // fmax returns the other operand when one is NaN, so NaN becomes 0 just as a negative value
  // does.
  drag_ = std::fmax(0.0f, drag);
  ApplySettings();
}

void PhysicsBody::SetAngularDrag(float drag) {
  angularDrag_ = std::fmax(0.0f, drag);
  ApplySettings();
}

void PhysicsBody::SetConstraints(int constraints) {
  constraints_ = constraints;
  ApplySettings();
}

void PhysicsBody::SetCcdMotionThreshold(float threshold) {
  ccdMotionThreshold_ = std::fmax(0.0f, threshold);
  ApplySettings();
}

void PhysicsBody::SetCcdSweptSphereRadius(float radius) {
  ccdSweptSphereRadius_ = std::fmax(0.0f, radius);
  ApplySettings();
}

void PhysicsBody::SetLinearSleepThreshold(float threshold) {
  linearSleepThreshold_ = std::fmax(0.0f, threshold);
  ApplySettings();
}

void PhysicsBody::SetAngularSleepThreshold(float threshold) {
  angularSleepThreshold_ = std::fmax(0.0f, threshold);
  ApplySettings();
}

void PhysicsBody::ApplySettings() {
  if (body_ == nullptr) return;
  body_->setDamping(drag_, angularDrag_);
  // A set bit gives factor 0, which blocks that axis: kFreezePositionY | kFreezeRotationX (20)
  // yields a linear factor of (1, 0, 1) and an angular factor of (0, 1, 1).
  const auto factor = [this](int bit) { return (constraints_ & bit) ? 0.0f : 1.0f; };
  body_->setLinearFactor(
      btVector3(factor(kFreezePositionX), factor(kFreezePositionY), factor(kFreezePositionZ)));
  body_->setAngularFactor(
      btVector3(factor(kFreezeRotationX), factor(kFreezeRotationY), factor(kFreezeRotationZ)));
  body_->setCcdMotionThreshold(ccdMotionThreshold_);
  body_->setCcdSweptSphereRadius(ccdSweptSphereRadius_);
  body_->setSleepingThresholds(linearSleepThreshold_, angularSleepThreshold_);
  int flags = body_->getFlags();
  if (useGravity_) {
    flags &= ~BT_DISABLE_WORLD_GRAVITY;
  } else {
    // The flag keeps Bullet from assigning the world's gravity when the body is added; the zero
    // below removes a value it already has.
    flags |= BT_DISABLE_WORLD_GRAVITY;
    body_->setGravity(btVector3(0, 0, 0));
  }
  body_->setFlags(flags);
}

Vector3 PhysicsBody::velocity() const {
  return body_ ? FromBt(body_->getLinearVelocity()) : Vector3::zero();
}

void PhysicsBody::SetVelocity(Vector3 v) {
  if (!RequireWorld("SetVelocity") || isKinematic_) return;
  body_->setLinearVelocity(ToBt(v));
  body_->activate(true);
}

Vector3 PhysicsBody::angularVelocity() const {
  return body_ ? FromBt(body_->getAngularVelocity()) : Vector3::zero();
}

void PhysicsBody::SetAngularVelocity(Vector3 w) {
  if (!RequireWorld("SetAngularVelocity") || isKinematic_) return;
  body_->setAngularVelocity(ToBt(w));
  body_->activate(true);
}

Vector3 PhysicsBody::position() const {
  return body_ ? FromBt(body_->getWorldTransform().getOrigin()) : transform().position();
}

Quaternion PhysicsBody::rotation() const {
  return body_ ? FromBt(body_->getWorldTransform().getRotation()) : transform().rotation();
}

void PhysicsBody::MovePosition(Vector3 position) {
  // The target is only recorded here. Position and rotation have separate pending flags, so one
  // can be moved without the other.
  if (isKinematic_) {
    movePosition_ = position;
    hasMovePosition_ = true;
    return;
  }
  // A dynamic body goes there at once, as a teleport.
  transform().SetPosition(position);
}

void PhysicsBody::MoveRotation(Quaternion rotation) {
  if (isKinematic_) {
    moveRotation_ = rotation.normalized();
    hasMoveRotation_ = true;
    return;
  }
  transform().SetRotation(rotation);
}

void PhysicsBody::AddForce(Vector3 force, ForceMode mode) {
  if (!RequireWorld("AddForce") || isKinematic_) return;
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      body_->applyCentralForce(f);
      break;
    case ForceMode::Impulse:
      body_->applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      // The velocity is set directly so that mass plays no part, and the linear factor is applied
      // by hand to keep frozen axes still.
      body_->setLinearVelocity(body_->getLinearVelocity() + f * body_->getLinearFactor());
      break;
    case ForceMode::Acceleration:
      // Bullet divides a force by the mass, so multiplying first cancels it: 3 m/s² on a 2 kg body
      // becomes a force of 6 N.
      body_->applyCentralForce(f * mass_);
      break;
  }
  body_->activate(true);
}

void PhysicsBody::AddTorque(Vector3 torque, ForceMode mode) {
  if (!RequireWorld("AddTorque") || isKinematic_) return;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
      body_->applyTorque(t);
      break;
    case ForceMode::Impulse:
      body_->applyTorqueImpulse(t);
      break;
    case ForceMode::VelocityChange:
      body_->setAngularVelocity(body_->getAngularVelocity() + t * body_->getAngularFactor());
      break;
    case ForceMode::Acceleration:
      // The inertia tensor turns an angular acceleration into a torque.
      body_->applyTorque(body_->getInvInertiaTensorWorld().inverse() * t);
      break;
  }
  body_->activate(true);
}

void PhysicsBody::AddForceAtPosition(Vector3 force, Vector3 point, ForceMode mode) {
  if (!RequireWorld("AddForceAtPosition") || isKinematic_) return;
  // The arm runs from the centre of mass, which is the body's origin. A force of (0, 10, 0) one
  // metre along x adds a torque of (0, 0, 10).
  const Vector3 arm = point - position();
  AddForce(force, mode);
  AddTorque(Vector3::Cross(arm, force), mode);
}

void PhysicsBody::AddExplosionForce(float force, Vector3 position, float radius,
                                    float upwardsModifier, ForceMode mode) {
  if (!RequireWorld("AddExplosionForce") || isKinematic_) return;
  const Vector3 centre = this->position();
  const Vector3 origin = position - Vector3::up() * upwardsModifier;
  // Distance and falloff use the given position; the lowered origin affects the direction alone.
  // Force 10 with radius 4 at distance 1 pushes with 7.5. A radius of 0 or less means no limit and
  // no falloff.
  const float distance = Vector3::Distance(centre, position);
  if (radius > 0.0f && distance > radius) return;
  const float falloff = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
  Vector3 direction = (centre - origin).normalized();
  // A body centred exactly on the origin has no direction away from it, so it is pushed up.
  if (direction == Vector3::zero()) direction = Vector3::up();
  AddForce(direction * (force * falloff), mode);
}

bool PhysicsBody::IsSleeping() const {
  return body_ != nullptr && body_->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsBody::WakeUp() {
  if (body_ != nullptr && !isKinematic_) body_->activate(true);
}

void PhysicsBody::Sleep() {
  if (body_ == nullptr || isKinematic_) return;
  // The velocities are cleared so that the body does not resume its old motion when it wakes.
  body_->setLinearVelocity(btVector3(0, 0, 0));
  body_->setAngularVelocity(btVector3(0, 0, 0));
  body_->setActivationState(ISLAND_SLEEPING);
}

void PhysicsBody::OnEnable() {
  live_ = true;
  engine().Service<PhysicsWorld>().RefreshObject(sceneObject());
}

void PhysicsBody::OnDisable() {
  live_ = false;
  // OnDestroy also comes through here, possibly for a body that never entered a world.
  if (world_ != nullptr) world_->RefreshObject(sceneObject());
}

void PhysicsBody::OnDestroy() {
  OnDisable();
}

void PhysicsBody::RefreshObject() {
  if (world_ != nullptr) world_->RefreshObject(sceneObject());
}

void PhysicsBody::Build(const std::vector<Collider*>& solid) {
  colliders_ = solid;
  btCollisionShape* shape = nullptr;
  // A single collider without an offset lends its shape directly. An offset or several colliders
  // need a compound, since a plain shape sits at the body's origin. The colliders keep ownership
  // of their shapes, which must therefore outlive the body.
  if (solid.size() == 1 && solid[0]->center() == Vector3::zero()) {
    shape = solid[0]->shape_.get();
    solid[0]->childIndex_ = 0;
  } else if (solid.empty()) {
    empty_ = std::make_unique<btEmptyShape>();
    shape = empty_.get();
  } else {
    compound_ = std::make_unique<btCompoundShape>(true, static_cast<int>(solid.size()));
    for (std::size_t i = 0; i < solid.size(); ++i) {
      Collider& c = *solid[i];
      btTransform local = btTransform::getIdentity();
      // The child shape is already scaled but the centre is not: a centre of (0, 0.5, 0) at scale
      // 2 becomes an offset of (0, 1, 0).
      local.setOrigin(ToBt(Vector3::Scale(c.center(), c.scale_)));
      compound_->addChildShape(local, c.shape_.get());
      c.childIndex_ = static_cast<int>(i);
    }
    shape = compound_.get();
  }

  const float mass = isKinematic_ ? 0.0f : mass_;
  btVector3 inertia(0, 0, 0);
  // Without colliders there is no volume to derive inertia from; it stays zero, and torques do not
  // turn the body.
  if (mass > 0.0f && !solid.empty()) shape->calculateLocalInertia(mass, inertia);
  Transform& t = transform();
  btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
  if (isKinematic_) {
    motion_ = std::make_unique<KinematicMotion>();
    motion_->pose = pose;
  }
  btRigidBody::btRigidBodyConstructionInfo info(mass, motion_.get(), shape, inertia);
  info.m_startWorldTransform = pose;
  body_ = std::make_unique<btRigidBody>(info);
  body_->setWorldTransform(pose);
  // Bullet derives a kinematic body's velocity from the step between this pose and the motion
  // state's, so a different starting value would give it a false velocity.
  body_->setInterpolationWorldTransform(pose);
  // Bullet calls its contact-added callback only for pairs in which at least one object has the
  // custom material flag.
  int flags = body_->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (isKinematic_) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body_->setActivationState(DISABLE_DEACTIVATION);
  }
  body_->setCollisionFlags(flags);
  if (!isKinematic_) {
    // Brings back what ReleaseBody saved, so a rebuild does not stop a moving body.
    body_->setLinearVelocity(ToBt(savedVelocity_));
    body_->setAngularVelocity(ToBt(savedAngularVelocity_));
  }
  // Must run before the body joins the world, because the gravity flag is read when a body is
  // added.
  ApplySettings();

  tag_ = {};
  tag_.body = this;
  tag_.world = world_;
  tag_.layer = sceneObject().layer();
  tag_.rigid = true;
  // Bullet stores just the pointer, so the tag is a member that lives as long as the body.
  body_->setUserPointer(&tag_);
  body_->setUserIndex(physics_detail::kTagIndex);

  // Records the transform as already in step, so that the pose used for this build is not taken
  // for an outside change.
  syncedLocalPosition_ = t.localPosition();
  syncedLocalRotation_ = t.localRotation();
  syncedWorldPosition_ = t.position();
  syncedWorldRotation_ = t.rotation();
  world_->AddToWorld(*body_, true);
}

void PhysicsBody::ReleaseBody() {
  if (body_ != nullptr) {
    savedVelocity_ = FromBt(body_->getLinearVelocity());
    savedAngularVelocity_ = FromBt(body_->getAngularVelocity());
    // Bullet's world holds raw pointers, so the body leaves it before being destroyed.
    if (world_ != nullptr) world_->RemoveFromWorld(*body_, true);
  }
  // The body goes before the compound, empty shape and motion state because it points to them.
  body_.reset();
  compound_.reset();
  empty_.reset();
  motion_.reset();
  colliders_.clear();
}

}  // namespace engine
