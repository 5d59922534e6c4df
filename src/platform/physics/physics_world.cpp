/*
 * Runs a Bullet world for the engine's physics components: it keeps collision objects in step with
 * the scene, turns contacts into component messages and answers ray queries. A step copies
 * transforms into Bullet, simulates, copies the results back, then works out which pairs began or
 * ended and tells both sides. The manifold callbacks just take notes meanwhile, and the pairs are
 * compared with those of the step before. An ObjectTag behind a collision object leads from Bullet
 * back to its collider, body and world. RefreshObject is the one way in: it takes an object out
 * and rebuilds it.
 */
#include "platform/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/pair_bounds_dispatcher.h"
#include "platform/physics/physics_body.h"

#define ENGINE_LOG_DOMAIN "physics"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ObjectTag;
using physics_detail::TagOf;
using physics_detail::ToBt;

namespace physics_detail {

// Bullet's world, with the predictive contacts of continuous collision of the last step in view.
// An object leaving the world takes its predictive contacts with it while it still exists:
// Bullet would release them at the next step, and the contact ended callback reads the objects
// of the manifold it reports.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  // The array is a protected member of Bullet's world. CollectEvents reads it after a step, while
  // the manifolds are still there; Bullet releases them early in the next one.
  const btAlignedObjectArray<btPersistentManifold*>& predictive() const {
    return m_predictiveManifolds;
  }

  void removeRigidBody(btRigidBody* body) override {
    ReleasePredictive(body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
  }

  // Bullet passes a rigid body given here on to removeRigidBody, which sweeps a second time and
  // finds nothing left to release.
  void removeCollisionObject(btCollisionObject* object) override {
    ReleasePredictive(object);
    btDiscreteDynamicsWorld::removeCollisionObject(object);
  }

 private:
  void ReleasePredictive(const btCollisionObject* object) {
    // Walks backwards because a removed entry is replaced by the last one. With 4 manifolds and a
    // match at index 1, entry 3 moves into slot 1; it was already checked, so going on with index
    // 0 misses nothing.
    for (int i = m_predictiveManifolds.size() - 1; i >= 0; --i) {
      btPersistentManifold* m = m_predictiveManifolds[i];
      if (m->getBody0() != object && m->getBody1() != object) continue;
      // Releasing a manifold that has contact points fires the contact ended callback, which reads
      // the tags of both objects. That is why this runs before the base class removes the object.
      m_dispatcher1->releaseManifold(m);
      m_predictiveManifolds.swap(i, m_predictiveManifolds.size() - 1);
      m_predictiveManifolds.pop_back();
    }
  }
};

}  // namespace physics_detail

namespace {

// Rays longer than this are cut to it: Bullet's broadphase needs a finite end point.
constexpr float kMaxRayLength = 10000.0f;

// Finds the collider behind a hit or contact. A standalone object names its collider directly,
// while a body's rigid body needs the child index, so the order of the body's colliders() has to
// match that of its child shapes. An index out of range, such as the -1 of a shape without
// children, gives the first collider. Null means the object is not ours or has no collider.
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

// The rigid flag matters: a trigger that follows a body carries that body in its tag too, but it
// is a separate object and does not count as dynamic.
bool IsDynamic(const ObjectTag& tag) {
  return tag.body != nullptr && tag.rigid && !tag.body->isKinematic();
}

// Decides which pairs of our objects the broadphase keeps. Objects that are not ours get
// Bullet's usual group and mask test.
struct PairFilter : btOverlapFilterCallback {
  // Points at the world's own matrix, so a new matrix is seen at once by later tests. Pairs the
  // broadphase already holds are not asked again, which is why SetCollisionMatrix re-adds the
  // objects.
  const LayerCollisionMatrix* matrix = nullptr;

  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const ObjectTag* a = TagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const ObjectTag* b = TagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (a == nullptr || b == nullptr) {
      return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
             (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
    }
    // The rigid body and the triggers of one body share the same body pointer, so a body never
    // meets its own parts. Two static colliders both have null here and pass on to the later
    // tests.
    if (a->body != nullptr && a->body == b->body) return false;
    if (!matrix->Collides(a->layer, b->layer)) return false;
    if (a->trigger && b->trigger && a->body == nullptr && b->body == nullptr) return false;
    // A dynamic rigid body pairs with whatever the tests above let through, be it static,
    // kinematic, dynamic or a trigger.
    if (IsDynamic(*a) || IsDynamic(*b)) return true;
    // No dynamic side: only a moving (kinematic) side meeting a trigger counts.
    return (a->trigger || b->trigger) && (a->body != nullptr || b->body != nullptr);
  }
};

// Physic materials, applied to each new contact point of two of our objects.
bool ApplyMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int /*partId0*/,
                    int index0, const btCollisionObjectWrapper* w1, int /*partId1*/, int index1) {
  // Runs for a contact when at least one of the two objects has CF_CUSTOM_MATERIAL_CALLBACK set.
  // It overwrites the friction and restitution Bullet combined by itself; if either collider can't
  // be resolved, Bullet's values stay.
  const btCollisionObject* o0 = w0->getCollisionObject();
  const btCollisionObject* o1 = w1->getCollisionObject();
  const Collider* c0 = ResolveCollider(TagOf(o0), index0);
  const Collider* c1 = ResolveCollider(TagOf(o1), index1);
  if (c0 == nullptr || c1 == nullptr) return false;
  const PhysicMaterial& m0 = c0->material();
  const PhysicMaterial& m1 = c1->material();

  // Relative velocity of the two surfaces at the contact. getVelocityInLocalPoint wants an offset
  // from the centre of mass, hence the subtraction. An object that is not a rigid body adds
  // nothing, as if it stood still.
  btVector3 v(0, 0, 0);
  if (const btRigidBody* b0 = btRigidBody::upcast(o0)) {
    v += b0->getVelocityInLocalPoint(cp.getPositionWorldOnA() - b0->getCenterOfMassPosition());
  }
  if (const btRigidBody* b1 = btRigidBody::upcast(o1)) {
    v -= b1->getVelocityInLocalPoint(cp.getPositionWorldOnB() - b1->getCenterOfMassPosition());
  }
  const btVector3& n = cp.m_normalWorldOnB;
  // Takes out the part along the normal, leaving the sliding speed. For v = (3, 1, 0) and n = (0,
  // 1, 0) the dot product is 1, so (3, 0, 0) remains with length 3; that length picks dynamic or
  // static friction.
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

// A ray query that honours the layer mask and the trigger choice in needsCollision, so no
// filter group bit has to be reserved for rays.
class RayQuery : public btCollisionWorld::RayResultCallback {
 public:
  struct Hit {
    const btCollisionObject* object;
    int child;
    btScalar fraction;
    btVector3 normal;
  };

  RayQuery(bool all, std::uint32_t mask, bool triggers)
      : all_(all), mask_(mask), triggers_(triggers) {}

  // Bullet asks this before testing an object's shape, so rejected objects can neither shorten the
  // ray nor hide what lies behind them.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectTag* tag = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (tag == nullptr) return false;
    // The object's layer now, even when it changed since the last step.
    const Component* owner = tag->collider != nullptr ? static_cast<const Component*>(tag->collider)
                                                      : static_cast<const Component*>(tag->body);
    const int layer = owner != nullptr ? owner->sceneObject().layer() : tag->layer;
    // Bit n of the mask admits layer n: mask 5 (binary 101) lets layers 0 and 2 through and
    // rejects layer 1. The shift needs a layer from 0 to 31.
    if (((mask_ >> layer) & 1u) == 0) return false;
    return triggers_ || !tag->trigger;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For a compound shape Bullet puts the child index into m_triangleIndex, which ResolveCollider
    // later uses to find the collider. Without shape info -1 is kept, which leads to the body's
    // first collider.
    const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
    const btVector3 normal =
        normalInWorldSpace
            ? r.m_hitNormalLocal
            : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Hit hit{r.m_collisionObject, child, r.m_hitFraction, normal};
    m_collisionObject = r.m_collisionObject;
    // When collecting, the closest fraction stays as it was, so Bullet goes on reporting hits
    // farther along the ray. They arrive in no useful order, and RaycastAll sorts them.
    if (all_) {
      hits.push_back(hit);
      return m_closestHitFraction;
    }
    // In closest mode the new hit replaces the old one. Returning its fraction shortens the ray
    // for the tests that follow, so hits holds the nearest one at the end.
    hits.assign(1, hit);
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }

  std::vector<Hit> hits;

 private:
  bool all_;
  std::uint32_t mask_;
  bool triggers_;
};

// Calls one hook on the components of an object. An exception is logged and swallowed per
// component, so one failing handler keeps neither the others nor the rest of the event list from
// running.
void Send(SceneObject& object, const char* hook, const std::function<void(Component&)>& call) {
  if (object.destroyed()) return;
  // Works on a copy of the pointers, because a handler may add components and so change the list
  // being walked. The destroyed() test right before each call skips components that an earlier
  // handler destroyed.
  std::vector<Component*> targets;
  targets.reserve(object.components().size());
  for (const auto& c : object.components()) targets.push_back(c.get());
  for (Component* c : targets) {
    if (c->destroyed()) continue;
    try {
      call(*c);
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(object.engine().log(), "{} of {} on '{}' failed: {}", hook,
                           c->typeName(), object.path(), e.what());
    } catch (...) {
      ENGINE_LOG_EXCEPTION(object.engine().log(), "{} of {} on '{}' failed", hook, c->typeName(),
                           object.path());
    }
  }
}

// World pose of a standalone collider. The centre is scaled first, then rotated and moved with the
// object: centre (1, 0, 0) with scale (2, 1, 1) on an unrotated object at (5, 0, 0) ends up at (7,
// 0, 0).
btTransform ColliderPose(const Transform& t, const Collider& c, Vector3 scale) {
  btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
  btTransform offset = btTransform::getIdentity();
  offset.setOrigin(ToBt(Vector3::Scale(c.center(), scale)));
  return pose * offset;
}

// Builds the same key whichever way round the ids come: 7 and 3 give 3 in the upper half and 7 in
// the lower, 12884901895 in both cases. CollectEvents splits the key again to find the colliders,
// and DropPairsOf to match one id.
std::uint64_t PairKey(int a, int b) {
  const auto lo = static_cast<std::uint32_t>(std::min(a, b));
  const auto hi = static_cast<std::uint32_t>(std::max(a, b));
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

}  // namespace

// One change of one pair in a step. It is stored once, from the low collider's side, and
// DeliverEvents mirrors it for the other side.
struct PhysicsWorld::Event {
  enum Kind { TriggerExit, TriggerEnter, ContactBegin } kind;
  std::uint64_t key;
  Collider* low;  // the collider with the lower instance id
  Collider* high;
  // Contact records, as seen from `low` (ContactBegin only).
  std::vector<ContactPoint> contacts;
  Vector3 relativeVelocity;
};

// Builds the Bullet objects in order of dependence: the dispatcher needs the configuration, and
// the world needs all the others. Settings are read in two passes, since the pool sizes go into
// the configuration while the remaining values are written to a finished world. Without a Settings
// service the defaults stand.
PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {
  const Settings* settings = engine_.FindService<Settings>();
  btDefaultCollisionConstructionInfo pools;
  if (settings != nullptr) {
    try {
      // Bullet keeps this many contact manifolds (and collision algorithms) in a pool and
      // allocates beyond it one by one; a big heap of coins has tens of thousands of pairs.
      const std::int64_t pool = settings->GetInt("physics.contactPoolSize", 4096);
      // Both ends are accepted: 64 and 1048576 (1 << 20) pass, 63 does not. A refused value is
      // logged and Bullet's own pool sizes stay.
      if (pool >= 64 && pool <= (1 << 20)) {
        pools.m_defaultMaxPersistentManifoldPoolSize = static_cast<int>(pool);
        pools.m_defaultMaxCollisionAlgorithmPoolSize = static_cast<int>(pool);
      } else {
        ENGINE_LOG_ERROR(engine_.log(), "physics.contactPoolSize {} ignored: 64 to 1048576", pool);
      }
    } catch (const SettingsError& e) {
      ENGINE_LOG_ERROR(engine_.log(), "{}", e.what());
    }
  }
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
  auto dispatcher = std::make_unique<physics_detail::PairBoundsDispatcher>(configuration_.get());
  // dispatcher_ takes ownership; this plain pointer keeps the derived type within reach for the
  // pair counters and the tight bounds switch.
  pairBounds_ = dispatcher.get();
  dispatcher_ = std::move(dispatcher);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  auto filter = std::make_unique<PairFilter>();
  filter->matrix = &matrix_;
  filter_ = std::move(filter);
  // The pair cache keeps a bare pointer, so filter_ holds the filter alive, and the filter in turn
  // points at matrix_.
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<physics_detail::DynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                           solver_.get(), configuration_.get());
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

  if (settings != nullptr) {
    // A SettingsError leaves this block at once: values read before it have been applied, and
    // those after it keep their defaults.
    try {
      if (const nlohmann::json* g = settings->Find("physics.gravity")) {
        if (g->is_array() && g->size() == 3 && (*g)[0].is_number() && (*g)[1].is_number() &&
            (*g)[2].is_number()) {
          gravity_ = {(*g)[0].get<float>(), (*g)[1].get<float>(), (*g)[2].get<float>()};
        } else {
          ENGINE_LOG_ERROR(engine_.log(), "physics.gravity must be an array of 3 numbers");
        }
      }
      // Calls the setter just when the key exists, so Bullet's own iteration count stays
      // otherwise. The two split impulse settings below work the same way.
      if (settings->Find("physics.solverIterations") != nullptr) {
        SetSolverIterations(static_cast<int>(settings->GetInt("physics.solverIterations", 10)));
      }
      queriesHitTriggers = settings->GetBool("physics.queriesHitTriggers", true);
      tightPairBounds = settings->GetBool("physics.tightPairBounds", true);
      if (settings->Find("physics.splitImpulseThreshold") != nullptr) {
        SetSplitImpulseThreshold(
            static_cast<float>(settings->GetDouble("physics.splitImpulseThreshold", 0.04)));
      }
      if (settings->Find("physics.splitImpulseErp") != nullptr) {
        SetSplitImpulseErp(static_cast<float>(settings->GetDouble("physics.splitImpulseErp", 0.2)));
      }
      if (const nlohmann::json* m = settings->Find("physics.layerCollisionMatrix")) {
        std::string error;
        if (!matrix_.FromJson(*m, engine_, error)) {
          ENGINE_LOG_ERROR(engine_.log(), "physics.layerCollisionMatrix ignored: {}", error);
        }
      }
    } catch (const SettingsError& e) {
      ENGINE_LOG_ERROR(engine_.log(), "{}", e.what());
    }
  }
  // Done even without settings, so that Bullet's gravity agrees with gravity_ from the start.
  world_->setGravity(ToBt(gravity_));

  // The callback holds a pointer to this world, which is why the destructor removes the hook
  // before anything else.
  hook_ = engine_.AddHook(FramePhase::Physics,
                          [this] { Step(static_cast<float>(engine_.time().fixedDeltaTime())); });
}

PhysicsWorld::~PhysicsWorld() {
  engine_.RemoveHook(hook_);
  // Everything still in the world leaves it before the Bullet objects go.
  for (PhysicsBody* body : std::vector<PhysicsBody*>(bodies_)) {
    // Bodies go before the colliders below, because they were built from the colliders whose
    // shapes are about to be reset. The back pointer is cleared so that a component outliving the
    // world doesn't keep a dangling one.
    body->ReleaseBody();
    body->world_ = nullptr;
  }
  for (auto& [id, collider] : colliders_) {
    // The collision object goes before the shape, as Bullet objects refer to their shape by a bare
    // pointer.
    collider->ReleaseObject();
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

// Bullet stores the threshold as a signed distance, negative for overlap, while callers here use a
// positive depth. Getter and setter both flip the sign.
float PhysicsWorld::splitImpulseThreshold() const {
  return -world_->getSolverInfo().m_splitImpulsePenetrationThreshold;
}

void PhysicsWorld::SetSplitImpulseThreshold(float depth) {
  // Written as a negated comparison so that NaN is refused along with negative numbers; infinity
  // needs the separate test.
  if (!(depth >= 0.0f) || !std::isfinite(depth)) {
    ENGINE_LOG_WARNING(engine_.log(), "split impulse threshold {} refused: 0 or more metres",
                       depth);
    return;
  }
  // A depth of 0.04 is stored as -0.04. A contact at distance -0.05 then lies beyond it and gets
  // split impulse treatment, while one at -0.01 does not.
  world_->getSolverInfo().m_splitImpulsePenetrationThreshold = -depth;
}

float PhysicsWorld::splitImpulseErp() const {
  return world_->getSolverInfo().m_erp2;
}

void PhysicsWorld::SetSplitImpulseErp(float erp) {
  // NaN fails both comparisons and is refused as well. Exactly 1 is accepted, 0 is not.
  if (!(erp > 0.0f) || !(erp <= 1.0f)) {
    ENGINE_LOG_WARNING(engine_.log(), "split impulse erp {} refused: above 0, at most 1", erp);
    return;
  }
  world_->getSolverInfo().m_erp2 = erp;
}

int PhysicsWorld::skippedPairCount() const {
  return pairBounds_->skippedPairs();
}

int PhysicsWorld::testedPairCount() const {
  return pairBounds_->testedPairs();
}

void PhysicsWorld::SetCollisionMatrix(const LayerCollisionMatrix& matrix) {
  // Re-adding rebuilds the physics objects and forgets the pairs they were in, so an unchanged
  // matrix must not trigger it.
  if (matrix == matrix_) return;
  matrix_ = matrix;
  ReAddAll();
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  LayerCollisionMatrix m = matrix_;
  m.SetCollides(a, b, !ignore);
  SetCollisionMatrix(m);
}

void PhysicsWorld::ReAddAll() {
  // The broadphase asks the filter only when a pair first overlaps: new proxies for everything.
  std::vector<SceneObject*> objects;
  // Gathers the objects before refreshing any, because RefreshObject changes both lists walked
  // here. Solid colliders of a body are not in standalone_; they are reached through the body's
  // scene object.
  for (PhysicsBody* b : bodies_) objects.push_back(&b->sceneObject());
  for (Collider* c : standalone_) objects.push_back(&c->sceneObject());
  // An object with a body and two triggers is gathered three times. Sorting brings the copies
  // together so that unique leaves one, and it is rebuilt just once.
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  for (SceneObject* o : objects) RefreshObject(*o);
}

// The explicit group and mask replace the ones Bullet would choose by itself. Between two tagged
// objects PairFilter doesn't look at them; they count against objects without our tag.
void PhysicsWorld::AddToWorld(btCollisionObject& object, bool rigid) {
  if (rigid) {
    world_->addRigidBody(static_cast<btRigidBody*>(&object), btBroadphaseProxy::DefaultFilter,
                         btBroadphaseProxy::AllFilter);
  } else {
    world_->addCollisionObject(&object, btBroadphaseProxy::DefaultFilter,
                               btBroadphaseProxy::AllFilter);
  }
}

// Bullet's manifold callbacks are process-wide. This guard installs ours for one scope and puts
// the former ones back on the way out, so scopes can nest and other users of Bullet keep their
// callbacks in between.
PhysicsWorld::ManifoldHooks::ManifoldHooks()
    : started_(gContactStartedCallback), ended_(gContactEndedCallback) {
  gContactStartedCallback = &PhysicsWorld::OnManifoldStarted;
  gContactEndedCallback = &PhysicsWorld::OnManifoldEnded;
}

PhysicsWorld::ManifoldHooks::~ManifoldHooks() {
  gContactStartedCallback = started_;
  gContactEndedCallback = ended_;
}

void PhysicsWorld::RemoveFromWorld(btCollisionObject& object, bool rigid) {
  // Removing an object releases its manifolds. The hooks must be in place to hear of it, or live_
  // and liveTriggers_ would go on holding pointers to manifolds that are gone.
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
  // A pair that ends because its collider leaves raises no exit event. If the collider comes back
  // while still touching, the pair counts as new and begins again.
  DropPairsOf(collider.instanceId());
  colliders_.erase(collider.instanceId());
  std::erase(standalone_, &collider);
  collider.world_ = nullptr;
}

void PhysicsWorld::Register(PhysicsBody& body) {
  body.world_ = this;
  bodies_.push_back(&body);
}

void PhysicsWorld::Unregister(PhysicsBody& body) {
  std::erase(bodies_, &body);
  body.world_ = nullptr;
}

void PhysicsWorld::DropPairsOf(int colliderId) {
  // Converted the same way as in PairKey, so the comparison also holds for a negative id.
  const auto id = static_cast<std::uint32_t>(colliderId);
  const auto involves = [id](std::uint64_t key) {
    return static_cast<std::uint32_t>(key >> 32) == id ||
           static_cast<std::uint32_t>(key & 0xffffffffu) == id;
  };
  std::erase_if(contactCounts_, [&](const auto& entry) { return involves(entry.first); });
  // Erasing keeps the order of the remaining keys. CollectEvents relies on triggerPairs_ being
  // sorted.
  std::erase_if(triggerPairs_, involves);
  // The manifolds of those pairs ended as the collider left the world.
  std::erase_if(endedKeys_, involves);
}

// Takes whatever the object has in this world out of it, then rebuilds from its components as they
// are now. An object that lost its body or whose colliders are no longer live is handled by the
// same path. It changes bodies_, standalone_ and colliders_, so it must not be called while one of
// them is being walked.
void PhysicsWorld::RefreshObject(SceneObject& object) {
  PhysicsBody* body = object.GetComponent<PhysicsBody>();
  const std::vector<Collider*> colliders = object.GetComponents<Collider>();

  // Out with everything the object has in this world...
  if (body != nullptr && body->world_ == this) {
    body->ReleaseBody();
    Unregister(*body);
  }
  for (Collider* c : colliders) {
    if (c->world_ != this) continue;
    // Release comes before Unregister: the release records ended manifolds under this collider's
    // keys, and Unregister then drops those keys with the rest.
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
    // Solid colliders of a live body get no object of their own. They are collected here and
    // handed to Build together after the loop, to become parts of one rigid body.
    if (bodyLive && !c->isTrigger_) {
      solid.push_back(c);
      continue;
    }
    // A collider with an object of its own: static, or a trigger (which follows a body).
    c->tag_.collider = c;
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c->shape_.get());
    obj->setWorldTransform(ColliderPose(object.transform(), *c, c->scale_));
    // Triggers report overlaps without pushing anything, so they need no material callback. Solid
    // colliders need the flag, or Bullet would never call ApplyMaterials for them.
    int flags = c->isTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE
                              : btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (bodyLive) {
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      // A trigger on a body stays awake, so its bounds are updated in the step and its pairs are
      // tested even against sleeping bodies.
      obj->setActivationState(DISABLE_DEACTIVATION);
    } else {
      flags |= btCollisionObject::CF_STATIC_OBJECT;
      // Static objects sleep, as Bullet's static bodies do: pairs of a static object and a
      // sleeping body are then left alone by the narrow phase.
      obj->setActivationState(ISLAND_SLEEPING);
    }
    obj->setCollisionFlags(flags);
    // The tag must be set before AddToWorld, since PairFilter may read it as soon as the object
    // gets its broadphase proxy. It lives inside the collider, which therefore has to outlast the
    // object.
    obj->setUserPointer(&c->tag_);
    obj->setUserIndex(physics_detail::kTagIndex);
    // Remembering the pose the object was built with keeps the next SyncIn from taking it for a
    // move.
    c->lastPosition_ = object.transform().position();
    c->lastRotation_ = object.transform().rotation();
    c->object_ = std::move(obj);
    AddToWorld(*c->object_, false);
    standalone_.push_back(c);
  }
  if (bodyLive) {
    Register(*body);
    body->Build(solid);
  }
}

int PhysicsWorld::awakeBodyCount() const {
  int n = 0;
  for (const PhysicsBody* b : bodies_) {
    if (b->body_ != nullptr && !b->isKinematic() && b->body_->isActive()) ++n;
  }
  return n;
}

void PhysicsWorld::SyncIn() {
  // Objects whose layer changed are set aside and rebuilt after both loops, as refreshing them
  // here would change the lists being walked. Their pose is skipped for now; the rebuild reads it
  // anew.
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
      // Compares world poses, so a kinematic body whose parent moved counts as teleported too.
      const bool teleported = !(wp == b->syncedWorldPosition_) || !(wr == b->syncedWorldRotation_);
      if (teleported) {
        // The transform was set: a teleport, without a velocity.
        target = btTransform(ToBt(wr), ToBt(wp));
        rb->setWorldTransform(target);
        // Bullet works out a kinematic body's velocity from the distance between the interpolation
        // pose and the new pose. Setting both to the teleport target makes that distance zero, so
        // touching bodies aren't flung away.
        rb->setInterpolationWorldTransform(target);
        b->syncedWorldPosition_ = wp;
        b->syncedWorldRotation_ = wr;
      }
      // A requested move goes into the target pose alone. The interpolation pose stays behind, so
      // the gap becomes the body's velocity for this step: 0.1 metres in a 0.02 second step gives
      // 5 metres per second.
      if (b->hasMovePosition_) target.setOrigin(ToBt(b->movePosition_));
      if (b->hasMoveRotation_) target.setRotation(ToBt(b->moveRotation_));
      b->motion_->pose = target;
      // A kinematic body that stands still sleeps, so that a heap resting against it can fall
      // asleep too (Bullet wakes everything an awake kinematic body touches, every step). It
      // stands still once a step without a move has brought its velocity to zero.
      const bool moves = b->hasMovePosition_ || b->hasMoveRotation_ || teleported;
      if (moves) {
        if (rb->getActivationState() == ISLAND_SLEEPING) {
          // The force variant is needed in both branches: setActivationState refuses to leave
          // DISABLE_DEACTIVATION.
          rb->forceActivationState(DISABLE_DEACTIVATION);
        }
      } else if (rb->getActivationState() != ISLAND_SLEEPING && rb->getLinearVelocity().isZero() &&
                 rb->getAngularVelocity().isZero()) {
        rb->forceActivationState(ISLAND_SLEEPING);
      }
      b->preStepVelocity_ = FromBt(rb->getLinearVelocity());
    } else {
      // Dynamic bodies compare local poses, unlike kinematic ones. Moving the parent alone is then
      // no teleport, while setting the body's own transform is. Velocities are left as they are.
      if (!(t.localPosition() == b->syncedLocalPosition_) ||
          !(t.localRotation() == b->syncedLocalRotation_)) {
        const btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
        rb->setWorldTransform(pose);
        rb->setInterpolationWorldTransform(pose);
        rb->activate(true);
        world_->updateSingleAabb(rb);
        b->syncedLocalPosition_ = t.localPosition();
        b->syncedLocalRotation_ = t.localRotation();
      }
      // Kept for the contact events: by the time they are collected, the solver has already
      // changed the velocity.
      b->preStepVelocity_ = FromBt(rb->getLinearVelocity());
    }
  }
  for (Collider* c : standalone_) {
    Transform& t = c->transform();
    if (t.sceneObject().layer() != c->tag_.layer) {
      relayered.push_back(&t.sceneObject());
      continue;
    }
    const Vector3 wp = t.position();
    const Quaternion wr = t.rotation();
    // An object that hasn't moved costs just this comparison. One that has needs its bounds
    // updated by hand below, because sleeping static objects are passed over when Bullet updates
    // bounds.
    if (wp == c->lastPosition_ && wr == c->lastRotation_) continue;
    c->lastPosition_ = wp;
    c->lastRotation_ = wr;
    c->object_->setWorldTransform(ColliderPose(t, *c, c->scale_));
    world_->updateSingleAabb(c->object_.get());
  }
  std::sort(relayered.begin(), relayered.end());
  relayered.erase(std::unique(relayered.begin(), relayered.end()), relayered.end());
  for (SceneObject* o : relayered) RefreshObject(*o);
}

void PhysicsWorld::SyncOut() {
  for (PhysicsBody* b : bodies_) {
    btRigidBody* rb = b->body_.get();
    if (rb == nullptr) continue;
    Transform& t = b->transform();
    if (b->isKinematic()) {
      // Without a requested move the transform is already the authority, so nothing is written
      // back.
      if (!b->hasMovePosition_ && !b->hasMoveRotation_) continue;
      if (b->hasMovePosition_) t.SetPosition(b->movePosition_);
      if (b->hasMoveRotation_) t.SetRotation(b->moveRotation_);
      // Clearing the requests makes a move last one step. In the next step without one, Bullet
      // finds no distance covered and the velocity drops to zero.
      b->hasMovePosition_ = b->hasMoveRotation_ = false;
      b->syncedWorldPosition_ = t.position();
      b->syncedWorldRotation_ = t.rotation();
    } else {
      // Sleeping bodies haven't moved, so their transforms are not touched.
      if (!rb->isActive()) continue;
      const btTransform& pose = rb->getWorldTransform();
      t.SetPosition(FromBt(pose.getOrigin()));
      t.SetRotation(FromBt(pose.getRotation()));
      // Read back from the transform rather than from Bullet, so that rounding in the conversion
      // to local space is not mistaken for a teleport by the next SyncIn.
      b->syncedLocalPosition_ = t.localPosition();
      b->syncedLocalRotation_ = t.localRotation();
    }
  }
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* object, int childIndex) const {
  return ResolveCollider(TagOf(object), childIndex);
}

// Null when either object is not ours or the two belong to different worlds; trigger is written
// only when a world is returned.
PhysicsWorld* PhysicsWorld::WorldOf(const btPersistentManifold& manifold, bool& trigger) {
  const ObjectTag* t0 = TagOf(manifold.getBody0());
  const ObjectTag* t1 = TagOf(manifold.getBody1());
  if (t0 == nullptr || t1 == nullptr || t0->world == nullptr || t0->world != t1->world) {
    return nullptr;
  }
  trigger = t0->trigger || t1->trigger;
  return t0->world;
}

// Bullet's callbacks carry no user data, so the world to notify is found through the tags of the
// two objects.
void PhysicsWorld::OnManifoldStarted(btPersistentManifold* const& manifold) {
  bool trigger = false;
  if (PhysicsWorld* world = WorldOf(*manifold, trigger)) world->ManifoldStarted(*manifold, trigger);
}

void PhysicsWorld::OnManifoldEnded(btPersistentManifold* const& manifold) {
  bool trigger = false;
  if (PhysicsWorld* world = WorldOf(*manifold, trigger)) world->ManifoldEnded(*manifold, trigger);
}

void PhysicsWorld::ManifoldStarted(const btPersistentManifold& manifold, bool trigger) {
  if (trigger) {
    liveTriggers_.insert(&manifold);
    return;
  }
  // The key can't be settled here and is left for CollectEvents. It is then stored with the entry,
  // because a manifold that ends may have no contact point left to work it out from.
  auto [it, added] = live_.try_emplace(&manifold);
  // A manifold that starts again without having ended (Bullet reuses released manifolds).
  if (!added && it->second.counted) endedKeys_.push_back(it->second.key);
  it->second = {};
  started_.push_back(&manifold);
}

void PhysicsWorld::ManifoldEnded(const btPersistentManifold& manifold, bool trigger) {
  if (trigger) {
    liveTriggers_.erase(&manifold);
    return;
  }
  auto it = live_.find(&manifold);
  if (it == live_.end()) return;
  // A manifold that starts and ends within one step was never counted, so it leaves no ended key
  // and raises nothing. Its pointer may still be in started_, where the failed lookup in live_
  // skips it.
  if (it->second.counted) endedKeys_.push_back(it->second.key);
  live_.erase(it);
}

// Names the pair of colliders by the first contact point's child indices. Returns nothing for a
// manifold without points or with an unresolved side, and then leaves touching unset.
std::optional<std::uint64_t> PhysicsWorld::KeyOf(const btPersistentManifold& manifold,
                                                 bool& touching) const {
  const int points = manifold.getNumContacts();
  if (points == 0) return std::nullopt;
  const btManifoldPoint& first = manifold.getContactPoint(0);
  const Collider* c0 = ResolveCollider(TagOf(manifold.getBody0()), first.m_index0);
  const Collider* c1 = ResolveCollider(TagOf(manifold.getBody1()), first.m_index1);
  if (c0 == nullptr || c1 == nullptr) return std::nullopt;
  btScalar nearest = first.getDistance();
  for (int j = 1; j < points; ++j)
    nearest = std::min(nearest, manifold.getContactPoint(j).getDistance());
  // Bullet keeps points that are slightly apart. A nearest distance of 0.01 still yields a key,
  // but touching is false; 0 or any overlap makes it true.
  touching = nearest <= 0.0f;
  return PairKey(c0->instanceId(), c1->instanceId());
}

void PhysicsWorld::CollectEvents() {
  // Runs after SyncOut, in three parts: solid contacts by counting manifolds per pair, triggers by
  // comparing two sorted lists, and last the sorting for delivery.
  events_.clear();
  auto colliderById = [this](std::uint32_t id) -> Collider* {
    auto it = colliders_.find(static_cast<int>(id));
    return it == colliders_.end() ? nullptr : it->second;
  };
  auto makeEvent = [&](std::uint64_t key, Event::Kind kind, const btPersistentManifold* m) {
    Event e{kind,
            key,
            colliderById(static_cast<std::uint32_t>(key >> 32)),
            colliderById(static_cast<std::uint32_t>(key & 0xffffffffu)),
            {},
            {}};
    // A pair whose collider is no longer registered raises no event.
    if (e.low == nullptr || e.high == nullptr) return;
    if (kind == Event::ContactBegin) {
      // Orient the manifold so that body 0 is the low collider's object.
      const bool lowIsBody0 = ColliderOf(m->getBody0(), m->getContactPoint(0).m_index0) == e.low;
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        const btVector3 mid = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
        // m_normalWorldOnB points from body 1 towards body 0.
        const btVector3 n = lowIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
        e.contacts.push_back({FromBt(mid), FromBt(n), pt.getDistance(), e.low, e.high});
      }
      const PhysicsBody* bl = e.low->attachedBody();
      const PhysicsBody* bh = e.high->attachedBody();
      const Vector3 vl = bl ? bl->preStepVelocity_ : Vector3::zero();
      const Vector3 vh = bh ? bh->preStepVelocity_ : Vector3::zero();
      // Velocity of the low side minus that of the high side, both from before the step. A
      // collider without a body counts as standing still.
      e.relativeVelocity = vl - vh;
    }
    events_.push_back(std::move(e));
  };

  // Contacts: a pair touches while one of its manifolds (a compound body meets another
  // collider through several) has a contact point, and begins with the first of them, before
  // the solver has slowed the bodies down. Continuous collision's predictive contacts count
  // too: their manifolds last one step and are not reported as started. Manifolds that
  // started are counted before those that ended, so that a pair whose manifold was replaced
  // within the step goes on touching. Pairs that end raise nothing.
  const auto& predictive = static_cast<const physics_detail::DynamicsWorld&>(*world_).predictive();
  for (int i = 0; i < predictive.size(); ++i) {
    const btPersistentManifold* m = predictive[i];
    if (m->getNumContacts() == 0) continue;
    bool trigger = false;
    if (WorldOf(*m, trigger) != this || trigger) continue;
    // Entering the manifold into live_ lets the ended callback find it when Bullet releases it in
    // the next step, so the count goes down again.
    if (live_.try_emplace(m).second) started_.push_back(m);
  }
  for (const btPersistentManifold* m : started_) {
    // The pointer serves as a lookup key first and is read only if live_ still has it. The counted
    // flag skips a manifold that was queued twice.
    auto it = live_.find(m);
    if (it == live_.end() || it->second.counted) continue;
    bool touching = false;
    const std::optional<std::uint64_t> key = KeyOf(*m, touching);
    if (!key) {
      live_.erase(it);  // not a pair of two colliders
      continue;
    }
    it->second = {*key, true};
    // Just the step from 0 to 1 raises an event. If a pair's one manifold is replaced, the count
    // goes 1, 2, then back to 1 below; taking the ended ones first would give 1, 0, 1 and a second
    // begin.
    if (contactCounts_[*key]++ == 0) makeEvent(*key, Event::ContactBegin, m);
  }
  started_.clear();
  for (const std::uint64_t key : endedKeys_) {
    auto it = contactCounts_.find(key);
    // The key may be missing if the pair was dropped in the meantime, so the lookup must not
    // create an entry.
    if (it != contactCounts_.end() && --it->second == 0) contactCounts_.erase(it);
  }
  endedKeys_.clear();

  // Triggers: a pair enters when the shapes overlap, and exits once none of its manifolds has
  // a contact point (the shapes are apart by more than the contact breaking distance), so a
  // body resting on a trigger's face does not flicker.
  scratch_.clear();
  for (const btPersistentManifold* m : liveTriggers_) {
    bool touching = false;
    if (const std::optional<std::uint64_t> key = KeyOf(*m, touching)) {
      scratch_.push_back({*key, touching});
    }
  }
  // Sorted by key for the merge below. Within one key touching entries come first, so the entry
  // that is kept for a pair with several manifolds says touching if any of them does.
  std::sort(scratch_.begin(), scratch_.end(), [](const Pair& a, const Pair& b) {
    return a.key < b.key || (a.key == b.key && a.touching > b.touching);
  });
  std::vector<std::uint64_t>& next = nextTriggerPairs_;
  next.clear();
  // Merges the pairs of the last step with those found now. With [3, 5, 9] before and 5 (not
  // touching) and 7 (touching) now, 3 exits, 5 stays, 7 enters and 9 exits, leaving [5, 7].
  std::size_t a = 0;
  for (std::size_t b = 0; b < scratch_.size(); ++b) {
    if (b > 0 && scratch_[b - 1].key == scratch_[b].key) continue;  // touching ones sort first
    const Pair& p = scratch_[b];
    while (a < triggerPairs_.size() && triggerPairs_[a] < p.key) {
      makeEvent(triggerPairs_[a++], Event::TriggerExit, nullptr);
    }
    if (a < triggerPairs_.size() && triggerPairs_[a] == p.key) {
      next.push_back(p.key);
      ++a;
    } else if (p.touching) {
      makeEvent(p.key, Event::TriggerEnter, nullptr);
      next.push_back(p.key);
    }
  }
  while (a < triggerPairs_.size()) makeEvent(triggerPairs_[a++], Event::TriggerExit, nullptr);
  // Swapping keeps the storage of both lists for reuse. The new list is sorted already, as keys
  // were added in ascending order.
  triggerPairs_.swap(next);

  // Delivery order: exits first, each kind by pair (a pair has one event a step).
  std::sort(events_.begin(), events_.end(), [](const Event& x, const Event& y) {
    const bool xExit = x.kind == Event::TriggerExit, yExit = y.kind == Event::TriggerExit;
    return xExit != yExit ? xExit : x.key < y.key;
  });
}

void PhysicsWorld::DeliverEvents() {
  // Handlers may disable colliders or start other steps of their own; work on our own list.
  std::vector<Event> events;
  events.swap(events_);
  for (Event& e : events) {
    Collider* sides[2] = {e.low, e.high};
    // Checked for each event, since a handler called for an earlier one may have destroyed either
    // collider.
    if (e.low->destroyed() || e.high->destroyed()) continue;
    for (int s = 0; s < 2; ++s) {
      Collider& self = *sides[s];
      Collider& other = *sides[1 - s];
      SceneObject& object = self.sceneObject();
      switch (e.kind) {
        case Event::TriggerEnter:
          Send(object, "OnTriggerEnter", [&](Component& c) { c.OnTriggerEnter(other); });
          break;
        case Event::TriggerExit:
          Send(object, "OnTriggerExit", [&](Component& c) { c.OnTriggerExit(other); });
          break;
        case Event::ContactBegin: {
          Collision record;
          record.collider = &other;
          record.body = other.attachedBody();
          record.sceneObject = &other.sceneObject();
          record.transform = &other.transform();
          // Each side sees its own velocity minus the other's. If low moves at 4 and high at 1
          // along an axis, low gets 3 and high gets -3.
          record.relativeVelocity = s == 0 ? e.relativeVelocity : -e.relativeVelocity;
          record.contacts = e.contacts;
          if (s == 1) {
            for (ContactPoint& p : record.contacts) {
              // The record was made from the low side, so normals and the collider pair are turned
              // round. Either side then gets normals that point towards itself.
              p.normal = -p.normal;
              std::swap(p.thisCollider, p.otherCollider);
            }
          }
          Send(object, "OnCollisionEnter", [&](Component& c) { c.OnCollisionEnter(record); });
          break;
        }
      }
    }
  }
}

void PhysicsWorld::Step(float dt) {
  // Also refuses NaN, for which the comparison is false.
  if (!(dt > 0.0f)) return;
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  const auto t0 = Clock::now();
  // The order matters: SyncIn must bring in transform changes before the simulation, and SyncOut
  // must run before the handlers, so that they see the new poses.
  SyncIn();
  // Copied each step, so a change to tightPairBounds takes effect with the next one.
  pairBounds_->tightBounds = tightPairBounds;
  const auto t1 = Clock::now();
  {
    const ManifoldHooks hooks;
    // With 0 as the substep limit Bullet takes one step of exactly dt and carries no time over;
    // the fixed rate comes from the engine.
    world_->stepSimulation(dt, 0, dt);
  }
  const auto t2 = Clock::now();
  SyncOut();
  const auto t3 = Clock::now();
  CollectEvents();
  DeliverEvents();
  const auto t4 = Clock::now();
  timings_ = {seconds(t0, t1), seconds(t1, t2), seconds(t2, t3), seconds(t3, t4)};
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vector3 origin, Vector3 direction,
                                                float maxDistance, int layerMask,
                                                QueryTriggers triggers) const {
  std::vector<RaycastHit> hits;
  const Vector3 dir = direction.normalized();
  // A direction without length, or a distance that is zero, negative or NaN, gives no hit.
  if (dir == Vector3::zero() || !(maxDistance > 0.0f)) return std::nullopt;
  // An infinite distance becomes 10000 here, so the distances worked out from the fraction stay
  // finite.
  const float length = std::min(maxDistance, kMaxRayLength);
  const bool withTriggers = triggers == QueryTriggers::Collide ||
                            (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
  RayQuery query(false, static_cast<std::uint32_t>(layerMask), withTriggers);
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
  world_->rayTest(from, to, query);
  if (query.hits.empty()) return std::nullopt;
  const RayQuery::Hit& h = query.hits.front();
  RaycastHit hit;
  // The direction has length 1, so the fraction scales straight to a distance: 0.2 on a ray of 50
  // gives 10.
  hit.distance = h.fraction * length;
  hit.point = origin + dir * hit.distance;
  hit.normal = FromBt(h.normal.normalized());
  hit.collider = ColliderOf(h.object, h.child);
  if (hit.collider == nullptr) return std::nullopt;
  hit.body = hit.collider->attachedBody();
  hit.transform = &hit.collider->transform();
  return hit;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction,
                                                 float maxDistance, int layerMask,
                                                 QueryTriggers triggers) const {
  std::vector<RaycastHit> out;
  const Vector3 dir = direction.normalized();
  if (dir == Vector3::zero() || !(maxDistance > 0.0f)) return out;
  const float length = std::min(maxDistance, kMaxRayLength);
  const bool withTriggers = triggers == QueryTriggers::Collide ||
                            (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
  RayQuery query(true, static_cast<std::uint32_t>(layerMask), withTriggers);
  world_->rayTest(ToBt(origin), ToBt(origin + dir * length), query);
  // Nearest first. The loop below depends on it, because it keeps the first hit of a collider and
  // drops later ones.
  std::sort(query.hits.begin(), query.hits.end(),
            [](const RayQuery::Hit& a, const RayQuery::Hit& b) { return a.fraction < b.fraction; });
  for (const RayQuery::Hit& h : query.hits) {
    Collider* collider = ColliderOf(h.object, h.child);
    if (collider == nullptr) continue;
    // A collider can be hit more than once, for instance through several triangles or child
    // shapes, but appears once in the result. The search is linear in the number of colliders
    // found so far.
    if (std::any_of(out.begin(), out.end(),
                    [collider](const RaycastHit& r) { return r.collider == collider; })) {
      continue;
    }
    RaycastHit hit;
    hit.distance = h.fraction * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = FromBt(h.normal.normalized());
    hit.collider = collider;
    hit.body = collider->attachedBody();
    hit.transform = &collider->transform();
    out.push_back(hit);
  }
  return out;
}

}  // namespace engine
