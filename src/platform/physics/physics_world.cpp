/*
 * Owns the Bullet world and keeps it in line with the scene. A step copies changed transforms in
 * (SyncIn), simulates, copies poses back (SyncOut), then collects and delivers events.
 * RefreshObject takes one object's body and colliders out and builds them anew; layer and matrix
 * changes go through it, because Bullet keeps a pair it has once accepted. The lists bodies_,
 * standalone_ and colliders_ hold plain pointers to components, so a component must be
 * unregistered before it goes. The ObjectTag behind each Bullet object leads the pair filter and
 * the material callback back to its component.
 */
#include "platform/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/physics/coin_collision_algorithm.h"
#include "platform/physics/collider.h"
#include "platform/physics/contact_solver.h"
#include "platform/physics/pair_bounds_dispatcher.h"
#include "platform/physics/pair_cache.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world_internal.h"

#define ENGINE_LOG_DOMAIN "physics"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ObjectTag;
using physics_detail::TagOf;
using physics_detail::ToBt;

namespace physics_detail {

// A standalone object names its collider in the tag; a body's rigid body is looked up by child
// index. An index outside the list falls back to the first collider: with three colliders, 1 gives
// the second, while -1 and 3 both give the first.
Collider* ResolveCollider(const ObjectTag* tag, int childIndex) {
  if (tag == nullptr) return nullptr;
  if (tag->collider != nullptr) return tag->collider;
  if (tag->body == nullptr) return nullptr;
  const std::vector<Collider*>& list = tag->body->colliders();
  if (list.empty()) return nullptr;
  if (childIndex >= 0 && childIndex < static_cast<int>(list.size())) {
    return list[static_cast<std::size_t>(childIndex)];
  }
  return list.front();
}

}  // namespace physics_detail

namespace {

// The rigid test matters because a trigger that follows a body carries that body in its tag too,
// yet is not the simulated object itself.
bool IsDynamic(const ObjectTag& tag) {
  return tag.body != nullptr && tag.rigid && !tag.body->isKinematic();
}

// Decides which pairs of our objects the broadphase keeps. Objects that are not ours get
// Bullet's usual group and mask test.
struct PairFilter : btOverlapFilterCallback {
  // Points at the world's own matrix_, so new values are seen at once, but only for pairs the
  // filter is asked about after the change.
  const LayerCollisionMatrix* matrix = nullptr;

  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const ObjectTag* a = TagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const ObjectTag* b = TagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (a == nullptr || b == nullptr) {
      return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
             (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
    }
    // Keeps a body from meeting its own triggers. The null test is needed because two colliders
    // without a body would otherwise count as belonging to the same one.
    if (a->body != nullptr && a->body == b->body) return false;
    if (!matrix->Collides(a->layer, b->layer)) return false;
    if (a->trigger && b->trigger && a->body == nullptr && b->body == nullptr) return false;
    if (IsDynamic(*a) || IsDynamic(*b)) return true;
    // No dynamic side: only a moving (kinematic) side meeting a trigger counts.
    return (a->trigger || b->trigger) && (a->body != nullptr || b->body != nullptr);
  }
};

// Physic materials, applied to each new contact point of two of our objects.
bool ApplyMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int /*partId0*/,
                    int index0, const btCollisionObjectWrapper* w1, int /*partId1*/, int index1) {
  const btCollisionObject* o0 = w0->getCollisionObject();
  const btCollisionObject* o1 = w1->getCollisionObject();
  const Collider* c0 = physics_detail::ResolveCollider(TagOf(o0), index0);
  const Collider* c1 = physics_detail::ResolveCollider(TagOf(o1), index1);
  // Returning here leaves the friction and restitution that Bullet has already put into the point.
  if (c0 == nullptr || c1 == nullptr) return false;
  const PhysicMaterial& m0 = c0->material();
  const PhysicMaterial& m1 = c1->material();

  // Becomes the velocity of the first object relative to the second at the contact. An object that
  // is not a rigid body adds nothing, so it counts as standing still.
  btVector3 v(0, 0, 0);
  if (const btRigidBody* b0 = btRigidBody::upcast(o0)) {
    v += b0->getVelocityInLocalPoint(cp.getPositionWorldOnA() - b0->getCenterOfMassPosition());
  }
  if (const btRigidBody* b1 = btRigidBody::upcast(o1)) {
    v -= b1->getVelocityInLocalPoint(cp.getPositionWorldOnB() - b1->getCenterOfMassPosition());
  }
  const btVector3& n = cp.m_normalWorldOnB;
  // Taking out the part along the normal leaves the sliding motion. With v = (0.03, -2, 0) and n =
  // (0, 1, 0) the rest is (0.03, 0, 0): 0.03 is under kStaticSpeed (0.05), so a hard but straight
  // impact gets static friction.
  const btVector3 tangential = v - n * n.dot(v);
  const bool sliding = tangential.length() > PhysicMaterial::kStaticSpeed;
  cp.m_combinedFriction = sliding ? PhysicMaterial::Combine(m0.dynamicFriction, m0.frictionCombine,
                                                            m1.dynamicFriction, m1.frictionCombine)
                                  : PhysicMaterial::Combine(m0.staticFriction, m0.frictionCombine,
                                                            m1.staticFriction, m1.frictionCombine);
  cp.m_combinedRestitution =
      PhysicMaterial::Combine(m0.bounciness, m0.bounceCombine, m1.bounciness, m1.bounceCombine);
  return true;
}

// The centre is scaled first and then turned with the object: a centre of (1, 0, 0) at scale 2
// lies 2 units along the object's own x axis, whichever way that points.
btTransform ColliderPose(const Transform& t, const Collider& c, Vector3 scale) {
  btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
  btTransform offset = btTransform::getIdentity();
  offset.setOrigin(ToBt(Vector3::Scale(c.center(), scale)));
  return pose * offset;
}

}  // namespace

// The Bullet parts are built in order of need, since the later ones keep plain pointers to the
// earlier: configuration, dispatcher, pair cache, broadphase, solver, world. They must outlive the
// world that uses them.
PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {
  const Settings* settings = engine_.FindService<Settings>();
  btDefaultCollisionConstructionInfo pools;
  if (settings != nullptr) physics_detail::ReadContactPools(*settings, engine_.log(), pools);
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
  auto dispatcher = std::make_unique<physics_detail::PairBoundsDispatcher>(configuration_.get());
  // Kept for the calls that the base dispatcher lacks; it stays valid after the move below, which
  // hands over ownership but does not move the object.
  pairBounds_ = dispatcher.get();
  // Coins collide through their own tests rather than Bullet's general convex one.
  coinAlgorithms_ = std::make_unique<physics_detail::CoinAlgorithms>();
  coinAlgorithms_->RegisterWith(*dispatcher);
  dispatcher_ = std::move(dispatcher);
  pairCache_ = std::make_unique<physics_detail::PairCache>();
  broadphase_ = std::make_unique<btDbvtBroadphase>(pairCache_.get());
  auto filter = std::make_unique<PairFilter>();
  filter->matrix = &matrix_;
  filter_ = std::move(filter);
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
  bool simdRows = true;
  bool settledSleep = false;
  if (settings != nullptr) {
    // The two settings are read in separate try blocks, so a bad value in one is logged and keeps
    // its default without stopping the other from being read.
    try {
      simdRows = settings->GetBool("physics.simdSolverRows", true);
    } catch (const SettingsError& e) {
      ENGINE_LOG_ERROR(engine_.log(), "{}", e.what());
    }
    try {
      settledSleep = settings->GetBool("physics.sleepSettledBodies", false);
    } catch (const SettingsError& e) {
      ENGINE_LOG_ERROR(engine_.log(), "{}", e.what());
    }
  }
  auto solver = std::make_unique<physics_detail::ContactSolver>(simdRows);
  solver->SetWakePushed(settledSleep);
  solver->SetContactSweeps(kDefaultContactSweeps);
  contactSolver_ = solver.get();
  solver_ = std::move(solver);
  world_ = std::make_unique<physics_detail::DynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                           solver_.get(), configuration_.get());
  // The cast relies on DynamicsWorld having created an IslandManager. It gets the same flag as the
  // solver's SetWakePushed above; the two must agree, because settled sleep counts on the solver
  // to wake pushed bodies.
  static_cast<physics_detail::IslandManager*>(world_->getSimulationIslandManager())
      ->SetSettledSleep(settledSleep);
  // Static objects only move through SyncIn, which updates their bounds itself.
  world_->setForceUpdateAllAabbs(false);

  // Bullet has one process-wide contact-added hook; ours reads everything from the objects
  // it is given, so every world shares it.
  if (gContactAddedCallback == nullptr) {
    gContactAddedCallback = &ApplyMaterials;
  } else if (gContactAddedCallback != &ApplyMaterials) {
    ENGINE_LOG_WARNING(engine_.log(),
                       "another contact-added callback is installed: physic materials are not "
                       "applied to contacts");
  }

  if (settings != nullptr) ReadSettings(*settings);
  // Bullet starts with a gravity of its own, so ours has to be handed over even when no setting
  // changed it.
  world_->setGravity(ToBt(gravity_));

  // The hook captures this, so it must be removed before the world is torn down. The step length
  // is read anew at each call.
  hook_ = engine_.AddHook(FramePhase::Physics,
                          [this] { Step(static_cast<float>(engine_.time().fixedDeltaTime())); });
}

PhysicsWorld::~PhysicsWorld() {
  engine_.RemoveHook(hook_);
  // Everything still in the world leaves it before the Bullet objects go.
  for (PhysicsBody* body : std::vector<PhysicsBody*>(bodies_)) {
    // The loop runs over a copy of bodies_, so the list may change while a body is released.
    body->ReleaseBody();
    body->world_ = nullptr;
  }
  // Unlike the loop above, this one walks the container itself, so nothing called in it may add or
  // remove an entry of colliders_.
  for (auto& [id, collider] : colliders_) {
    collider->ReleaseObject();
    // The Bullet object points at the shape, so it is released before the shape is.
    collider->shape_.reset();
    collider->world_ = nullptr;
  }
  bodies_.clear();
  colliders_.clear();
  standalone_.clear();
}

void PhysicsWorld::SetGravity(Vector3 gravity) {
  gravity_ = gravity;
  world_->setGravity(ToBt(gravity));
  for (PhysicsBody* body : bodies_) {
    if (body->body_ != nullptr) body->body_->activate(true);
  }
}

int PhysicsWorld::solverIterations() const {
  return world_->getSolverInfo().m_numIterations;
}

void PhysicsWorld::SetSolverIterations(int iterations) {
  if (iterations < 1) {
    ENGINE_LOG_WARNING(engine_.log(), "solver iterations {} refused: at least 1", iterations);
    return;
  }
  world_->getSolverInfo().m_numIterations = iterations;
}

float PhysicsWorld::splitImpulseThreshold() const {
  // Bullet measures penetration as a negative distance, so the sign is flipped here and in the
  // setter: a depth of 0.04 is stored as -0.04.
  return -world_->getSolverInfo().m_splitImpulsePenetrationThreshold;
}

void PhysicsWorld::SetSplitImpulseThreshold(float depth) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused as well.
  if (!(depth >= 0.0f) || !std::isfinite(depth)) {
    ENGINE_LOG_WARNING(engine_.log(), "split impulse threshold {} refused: 0 or more metres",
                       depth);
    return;
  }
  world_->getSolverInfo().m_splitImpulsePenetrationThreshold = -depth;
}

float PhysicsWorld::splitImpulseErp() const {
  return world_->getSolverInfo().m_erp2;
}

void PhysicsWorld::SetSplitImpulseErp(float erp) {
  if (!(erp > 0.0f) || !(erp <= 1.0f)) {
    ENGINE_LOG_WARNING(engine_.log(), "split impulse erp {} refused: above 0, at most 1", erp);
    return;
  }
  world_->getSolverInfo().m_erp2 = erp;
}

bool PhysicsWorld::frictionAnchors() const {
  return contactSolver_->frictionAnchors();
}

void PhysicsWorld::SetFrictionAnchors(bool on) {
  contactSolver_->SetFrictionAnchors(on);
}

int PhysicsWorld::contactSweeps() const {
  return contactSolver_->contactSweeps();
}

void PhysicsWorld::SetContactSweeps(int sweeps) {
  if (sweeps < 0 || sweeps > physics_detail::ContactSolver::kMaxContactSweeps) {
    ENGINE_LOG_WARNING(engine_.log(), "contact sweeps {} refused: 0 to {}", sweeps,
                       physics_detail::ContactSolver::kMaxContactSweeps);
    return;
  }
  contactSolver_->SetContactSweeps(sweeps);
}

bool PhysicsWorld::simdSolverRows() const {
  return contactSolver_->simdRows();
}

bool PhysicsWorld::sleepSettledBodies() const {
  return static_cast<const physics_detail::IslandManager*>(world_->getSimulationIslandManager())
      ->settledSleep();
}

int PhysicsWorld::skippedPairCount() const {
  return pairBounds_->skippedPairs();
}

int PhysicsWorld::testedPairCount() const {
  return pairBounds_->testedPairs();
}

void PhysicsWorld::SetCollisionMatrix(const LayerCollisionMatrix& matrix) {
  if (matrix == matrix_) return;
  matrix_ = matrix;
  ReAddAll();
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  // The change is made on a copy: edited in place, matrix_ would compare equal in
  // SetCollisionMatrix and the objects would not be added again. An out-of-range layer leaves the
  // copy equal, so nothing happens.
  LayerCollisionMatrix m = matrix_;
  m.SetCollides(a, b, !ignore);
  SetCollisionMatrix(m);
}

void PhysicsWorld::ReAddAll() {
  // The broadphase asks the filter only when a pair first overlaps: new proxies for everything.
  std::vector<SceneObject*> objects;
  // The objects are gathered first because RefreshObject edits bodies_ and standalone_. An object
  // with a body and two triggers is listed three times here, and the sort and unique below reduce
  // that to one rebuild.
  for (PhysicsBody* b : bodies_) objects.push_back(&b->sceneObject());
  for (Collider* c : standalone_) objects.push_back(&c->sceneObject());
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  for (SceneObject* o : objects) RefreshObject(*o);
}

void PhysicsWorld::AddToWorld(btCollisionObject& object, bool rigid) {
  // The flag must match the real type of the object, as the cast is not checked. Both kinds enter
  // with the same group and mask, since PairFilter does the sorting by layer.
  if (rigid) {
    world_->addRigidBody(static_cast<btRigidBody*>(&object), btBroadphaseProxy::DefaultFilter,
                         btBroadphaseProxy::AllFilter);
  } else {
    world_->addCollisionObject(&object, btBroadphaseProxy::DefaultFilter,
                               btBroadphaseProxy::AllFilter);
  }
}

void PhysicsWorld::RemoveFromWorld(btCollisionObject& object, bool rigid) {
  // Stays in scope through the removal, during which Bullet drops the contact manifolds of the
  // object.
  const ManifoldHooks hooks;
  if (rigid) {
    world_->removeRigidBody(static_cast<btRigidBody*>(&object));
  } else {
    world_->removeCollisionObject(&object);
  }
}

void PhysicsWorld::Register(Collider& collider) {
  collider.world_ = this;
  colliders_[collider.instanceId()] = &collider;
}

void PhysicsWorld::Unregister(Collider& collider) {
  DropPairsOf(collider.instanceId());
  colliders_.erase(collider.instanceId());
  std::erase(standalone_, &collider);
  collider.world_ = nullptr;
}

void PhysicsWorld::Register(PhysicsBody& body) {
  body.world_ = this;
  // Duplicates are not looked for, so a body must be unregistered before it is registered again;
  // RefreshObject keeps to this.
  bodies_.push_back(&body);
}

void PhysicsWorld::Unregister(PhysicsBody& body) {
  std::erase(bodies_, &body);
  body.world_ = nullptr;
}

void PhysicsWorld::RefreshObject(SceneObject& object) {
  PhysicsBody* body = object.GetComponent<PhysicsBody>();
  const std::vector<Collider*> colliders = object.GetComponents<Collider>();

  // Out with everything the object has in this world...
  if (body != nullptr && body->world_ == this) {
    // The body goes before the colliders, because its compound shape refers to their shapes, which
    // are reset in the loop below.
    body->ReleaseBody();
    Unregister(*body);
  }
  for (Collider* c : colliders) {
    if (c->world_ != this) continue;
    c->ReleaseObject();
    Unregister(*c);
    c->shape_.reset();
  }

  // ...and back in with what is live now.
  const bool bodyLive = body != nullptr && body->live_ && !body->destroyed();
  std::vector<Collider*> solid;
  for (Collider* c : colliders) {
    if (!c->live_ || c->destroyed()) continue;
    c->BuildShape();
    if (!c->shape_) {
      engine_.log().WarningOnce("physics.noShape." + std::to_string(c->instanceId()),
                                ENGINE_LOG_DOMAIN,
                                c->typeName() + " on '" + object.path() +
                                    "' has no usable shape and stays out of the physics world");
      continue;
    }
    Register(*c);
    c->childIndex_ = -1;
    c->tag_ = {};
    c->tag_.world = this;
    c->tag_.layer = object.layer();
    c->tag_.trigger = c->isTrigger_;
    c->tag_.body = bodyLive ? body : nullptr;
    // Solid colliders of a live body get no object of their own; they wait for Build. Without a
    // live body the same collider goes on below and becomes a static object.
    if (bodyLive && !c->isTrigger_) {
      solid.push_back(c);
      continue;
    }
    // A collider with an object of its own: static, or a trigger (which follows a body).
    c->tag_.collider = c;
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c->shape_.get());
    obj->setWorldTransform(ColliderPose(object.transform(), *c, c->scale_));
    // Bullet calls the contact-added hook only for pairs where a side carries the custom material
    // flag, so solid colliders need it to get their friction and bounce.
    int flags = c->isTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE
                              : btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (bodyLive) {
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      // Staying active keeps its bounds in the update of each step, which skips inactive objects
      // here, and keeps it tested against bodies that sleep.
      obj->setActivationState(DISABLE_DEACTIVATION);
    } else {
      flags |= btCollisionObject::CF_STATIC_OBJECT;
      // Static objects sleep, as Bullet's static bodies do: pairs of a static object and a
      // sleeping body are then left alone by the narrow phase.
      obj->setActivationState(ISLAND_SLEEPING);
    }
    obj->setCollisionFlags(flags);
    // The tag must be filled in and attached before AddToWorld, as the broadphase can ask the
    // filter during the add; an untagged object would get Bullet's plain group and mask test.
    obj->setUserPointer(&c->tag_);
    obj->setUserIndex(physics_detail::kTagIndex);
    // Recorded so that the next SyncIn does not take the starting pose for a move.
    c->lastPosition_ = object.transform().position();
    c->lastRotation_ = object.transform().rotation();
    c->object_ = std::move(obj);
    AddToWorld(*c->object_, false);
    standalone_.push_back(c);
  }
  if (bodyLive) {
    Register(*body);
    // The order of solid matters: ResolveCollider finds a collider by its child index in the body.
    // The list may be empty, for a body with triggers alone or without colliders.
    body->Build(solid);
  }
}

int PhysicsWorld::awakeBodyCount() const {
  int n = 0;
  for (const PhysicsBody* b : bodies_) {
    // A body that wants deactivation but is not yet asleep still counts as awake.
    if (b->body_ != nullptr && !b->isKinematic() && b->body_->isActive()) ++n;
  }
  return n;
}

void PhysicsWorld::SyncIn() {
  // Objects whose layer changed are only noted during the walks and rebuilt at the end, since
  // RefreshObject alters the very lists being walked.
  std::vector<SceneObject*> relayered;
  for (PhysicsBody* b : bodies_) {
    btRigidBody* rb = b->body_.get();
    if (rb == nullptr) continue;
    Transform& t = b->transform();
    if (t.sceneObject().layer() != b->tag_.layer) {
      relayered.push_back(&t.sceneObject());
      continue;
    }
    if (b->isKinematic()) {
      const Vector3 wp = t.position();
      const Quaternion wr = t.rotation();
      btTransform target = b->motion_->pose;
      const bool teleported = !(wp == b->syncedWorldPosition_) || !(wr == b->syncedWorldRotation_);
      if (teleported) {
        // The transform was set: a teleport, without a velocity.
        target = btTransform(ToBt(wr), ToBt(wp));
        // Bullet derives a kinematic body's velocity from the interpolation pose to the step's
        // target, so both poses jump together. From x = 0, a teleport to 5 plus a move to 5.1 in a
        // 0.02 s step gives 0.1 / 0.02 = 5 m/s, not 255.
        rb->setWorldTransform(target);
        rb->setInterpolationWorldTransform(target);
        b->syncedWorldPosition_ = wp;
        b->syncedWorldRotation_ = wr;
      }
      // A move of just one part keeps the other from the current target, so MovePosition alone
      // does not turn the body.
      if (b->hasMovePosition_) target.setOrigin(ToBt(b->movePosition_));
      if (b->hasMoveRotation_) target.setRotation(ToBt(b->moveRotation_));
      b->motion_->pose = target;
      // A kinematic body that stands still sleeps, so that a heap resting against it can fall
      // asleep too (Bullet wakes everything an awake kinematic body touches, every step). It
      // stands still once a step without a move has brought its velocity to zero.
      const bool moves = b->hasMovePosition_ || b->hasMoveRotation_ || teleported;
      if (moves) {
        if (rb->getActivationState() == ISLAND_SLEEPING) {
          rb->forceActivationState(DISABLE_DEACTIVATION);
        }
      } else if (rb->getActivationState() != ISLAND_SLEEPING && rb->getLinearVelocity().isZero() &&
                 rb->getAngularVelocity().isZero()) {
        // Forced, because setActivationState does not leave DISABLE_DEACTIVATION. After a move in
        // step 1 the velocity is still set at the start of step 2, which brings it to zero, so the
        // body sleeps from step 3.
        rb->forceActivationState(ISLAND_SLEEPING);
      }
      b->preStepVelocity_ = FromBt(rb->getLinearVelocity());
    } else {
      // The local pose is compared, so moving a parent does not teleport a dynamic body. A
      // kinematic body is compared by world pose above and does follow its parent.
      if (!(t.localPosition() == b->syncedLocalPosition_) ||
          !(t.localRotation() == b->syncedLocalRotation_)) {
        const btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
        rb->setWorldTransform(pose);
        rb->setInterpolationWorldTransform(pose);
        // Without this a sleeping body would hang at its new place instead of falling.
        rb->activate(true);
        world_->updateSingleAabb(rb);
        b->syncedLocalPosition_ = t.localPosition();
        b->syncedLocalRotation_ = t.localRotation();
      }
      b->preStepVelocity_ = FromBt(rb->getLinearVelocity());
    }
  }
  // Triggers that follow a body are moved here too, from the transform, so during a step they sit
  // where the body was at the end of the previous one.
  for (Collider* c : standalone_) {
    Transform& t = c->transform();
    if (t.sceneObject().layer() != c->tag_.layer) {
      relayered.push_back(&t.sceneObject());
      continue;
    }
    const Vector3 wp = t.position();
    const Quaternion wr = t.rotation();
    if (wp == c->lastPosition_ && wr == c->lastRotation_) continue;
    c->lastPosition_ = wp;
    c->lastRotation_ = wr;
    c->object_->setWorldTransform(ColliderPose(t, *c, c->scale_));
    world_->updateSingleAabb(c->object_.get());
  }
  std::sort(relayered.begin(), relayered.end());
  // An object can be noted twice, through its body and through a trigger.
  relayered.erase(std::unique(relayered.begin(), relayered.end()), relayered.end());
  for (SceneObject* o : relayered) RefreshObject(*o);
}

void PhysicsWorld::SyncOut() {
  for (PhysicsBody* b : bodies_) {
    btRigidBody* rb = b->body_.get();
    if (rb == nullptr) continue;
    Transform& t = b->transform();
    if (b->isKinematic()) {
      if (!b->hasMovePosition_ && !b->hasMoveRotation_) continue;
      if (b->hasMovePosition_) t.SetPosition(b->movePosition_);
      if (b->hasMoveRotation_) t.SetRotation(b->moveRotation_);
      // A move lasts for one step; left set, the flags would keep the body from ever being seen as
      // standing still.
      b->hasMovePosition_ = b->hasMoveRotation_ = false;
      // Read back from the transform rather than copied from the move, because SyncIn compares
      // exactly and the conversion through a parent can round. The dynamic branch does the same
      // with the local pose.
      b->syncedWorldPosition_ = t.position();
      b->syncedWorldRotation_ = t.rotation();
    } else {
      if (!rb->isActive()) continue;
      const btTransform& pose = rb->getWorldTransform();
      t.SetPosition(FromBt(pose.getOrigin()));
      t.SetRotation(FromBt(pose.getRotation()));
      b->syncedLocalPosition_ = t.localPosition();
      b->syncedLocalRotation_ = t.localRotation();
    }
  }
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* object, int childIndex) const {
  return physics_detail::ResolveCollider(TagOf(object), childIndex);
}

void PhysicsWorld::Step(float dt) {
  // Refuses zero, negative and NaN steps, leaving timings_ as they were.
  if (!(dt > 0.0f)) return;
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  const auto t0 = Clock::now();
  SyncIn();
  pairBounds_->tightBounds = tightPairBounds;
  const auto t1 = Clock::now();
  {
    const ManifoldHooks hooks;
    // With 0 as the substep limit Bullet takes one step of exactly dt and saves no leftover time:
    // 0.02 in means a single step of 0.02, without interpolated poses.
    world_->stepSimulation(dt, 0, dt);
  }
  const auto t2 = Clock::now();
  SyncOut();
  const auto t3 = Clock::now();
  // Events come after SyncOut, so whoever receives them finds this step's poses in the transforms.
  CollectEvents();
  DeliverEvents();
  const auto t4 = Clock::now();
  timings_ = {seconds(t0, t1), seconds(t1, t2), seconds(t2, t3), seconds(t3, t4)};
}

}  // namespace engine
