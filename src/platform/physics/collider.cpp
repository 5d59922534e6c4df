#include "platform/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"

#define ENGINE_LOG_DOMAIN "physics"

namespace engine {

Collider::~Collider() {
  // Normally OnDisable/OnDestroy have taken the collider out; this covers a collider deleted
  // while still in the world, so no Bullet object is left pointing at freed memory.
  if (world_ != nullptr) {
    if (tag_.body != nullptr && tag_.body->world_ != nullptr && object_ == nullptr) {
      tag_.body->ReleaseBody();
      world_->Unregister(*tag_.body);
    }
    ReleaseObject();
    world_->Unregister(*this);
  }
}

void Collider::SetIsTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  ShapeChanged();
}

void Collider::SetCenter(Vector3 center) {
  center_ = center;
  ShapeChanged();
}

void Collider::SetMargin(float margin) {
  margin_ = margin;
  ShapeChanged();
}

std::shared_ptr<PhysicMaterial> Collider::OwnMaterial() {
  if (std::shared_ptr<PhysicMaterial> kept = ownMaterial_.lock();
      kept != nullptr && kept == sharedMaterial) {
    return kept;
  }
  auto made = std::make_shared<PhysicMaterial>(material());
  sharedMaterial = made;
  ownMaterial_ = made;
  return made;
}

PhysicsBody* Collider::attachedBody() const {
  return world_ != nullptr ? tag_.body : sceneObject().GetComponent<PhysicsBody>();
}

void Collider::Refresh() {
  if (world_ != nullptr) {
    world_->RefreshObject(sceneObject());
  } else if (live_) {
    // Live but out of the world: its last shape was unusable; the new fields may do.
    if (PhysicsWorld* world = engine().FindService<PhysicsWorld>()) {
      world->RefreshObject(sceneObject());
    }
  }
}

void Collider::ShapeChanged() {
  // A collider that is not live builds its shape when it enters the world.
  Refresh();
}

void Collider::OnEnable() {
  live_ = true;
  engine().Service<PhysicsWorld>().RefreshObject(sceneObject());
}

void Collider::OnDisable() {
  live_ = false;
  if (world_ != nullptr) world_->RefreshObject(sceneObject());
}

void Collider::OnDestroy() {
  OnDisable();
}

void Collider::BuildShape() {
  scale_ = transform().lossyScale();
  shape_ = MakeShape(scale_);
  if (shape_ && margin_ >= 0.0f) shape_->setMargin(margin_);
}

void Collider::ReleaseObject() {
  if (object_ != nullptr && world_ != nullptr) world_->RemoveFromWorld(*object_, false);
  object_.reset();
}

}  // namespace engine
