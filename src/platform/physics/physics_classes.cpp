/*
 * Binds the physics components to the class registry by name, so that their values can be read and
 * written as named properties. Most entries pair a getter with its setter, so a write goes through
 * the same code as a call from C++. The string names are the outward form of the data: renaming
 * one breaks whatever refers to it, even though the C++ still compiles.
 */
#include "platform/physics/physics_classes.h"

#include "platform/core/class_builder.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/coin_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/sphere_collider.h"

namespace engine {

void RegisterPhysicsClasses(ClassRegistry& registry) {
  // PhysicsBody is the first class described below, so finding it means an earlier call has been
  // here, and a second call changes nothing.
  if (registry.Find<PhysicsBody>() != nullptr) return;

  Describe<PhysicsBody>(registry, "PhysicsBody", "Component")
      .Property("mass", &PhysicsBody::mass, &PhysicsBody::SetMass)
      .Property("useGravity", &PhysicsBody::useGravity, &PhysicsBody::SetUseGravity)
      .Property("isKinematic", &PhysicsBody::isKinematic, &PhysicsBody::SetIsKinematic)
      .Property("drag", &PhysicsBody::drag, &PhysicsBody::SetDrag)
      .Property("angularDrag", &PhysicsBody::angularDrag, &PhysicsBody::SetAngularDrag)
      .Property("constraints", &PhysicsBody::constraints, &PhysicsBody::SetConstraints)
      .Property("ccdMotionThreshold", &PhysicsBody::ccdMotionThreshold,
                &PhysicsBody::SetCcdMotionThreshold)
      .Property("ccdSweptSphereRadius", &PhysicsBody::ccdSweptSphereRadius,
                &PhysicsBody::SetCcdSweptSphereRadius)
      .Property("linearSleepThreshold", &PhysicsBody::linearSleepThreshold,
                &PhysicsBody::SetLinearSleepThreshold)
      .Property("angularSleepThreshold", &PhysicsBody::angularSleepThreshold,
                &PhysicsBody::SetAngularSleepThreshold);

  // sharedMaterial is bound as a plain field, so writing it runs no setter, unlike the three
  // properties after it. The shape classes below name Collider as their base, so it is described
  // before them.
  Describe<Collider>(registry, "Collider", "Component")
      .Field("sharedMaterial", &Collider::sharedMaterial)
      .Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger)
      .Property("center", &Collider::center, &Collider::SetCenter)
      .Property("margin", &Collider::margin, &Collider::SetMargin);

  Describe<BoxCollider>(registry, "BoxCollider", "Collider")
      .Property("size", &BoxCollider::size, &BoxCollider::SetSize);
  Describe<SphereCollider>(registry, "SphereCollider", "Collider")
      .Property("radius", &SphereCollider::radius, &SphereCollider::SetRadius);
  Describe<CapsuleCollider>(registry, "CapsuleCollider", "Collider")
      .Property("radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::direction, &CapsuleCollider::SetDirection);
  // Described ahead of CoinCollider, which names it as its base.
  Describe<MeshCollider>(registry, "MeshCollider", "Collider")
      .Property("points", &MeshCollider::points, &MeshCollider::SetPoints);
  // A coin is a mesh collider whose mesh is its cylinder.
  Describe<CoinCollider>(registry, "CoinCollider", "MeshCollider")
      .Property("radius", &CoinCollider::radius, &CoinCollider::SetRadius)
      .Property("height", &CoinCollider::height, &CoinCollider::SetHeight)
      .Property("sides", &CoinCollider::sides, &CoinCollider::SetSides);
}

}  // namespace engine
