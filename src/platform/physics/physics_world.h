#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/math/vector3.h"
#include "platform/physics/layer_collision_matrix.h"
#include "platform/physics/raycast_hit.h"
#include "platform/render/ray.h"

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btOverlappingPairCache;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btCollisionObject;
class btPersistentManifold;
struct btOverlapFilterCallback;

namespace engine::physics_detail {
class PairBoundsDispatcher;
struct CoinAlgorithms;
class ContactSolver;
}  // namespace engine::physics_detail

namespace engine {

class Collider;
class Engine;
class PhysicsBody;
class SceneObject;
class Settings;

// Whether a query reports trigger colliders.
enum class QueryTriggers { UseGlobal, Ignore, Collide };

// The physics world of one engine, an engine service (engine.Service<PhysicsWorld>()), made on
// first use by the first collider or body that becomes active.
//
// Each fixed step, in FramePhase::Physics (after fixed updates), it
//   1. picks up moved transforms: static colliders and kinematic bodies whose transform was set
//      move there (teleport); kinematic moves (MovePosition) become the step's target; dynamic
//      bodies whose transform was set are teleported;
//   2. steps the Bullet world by fixedDeltaTime;
//   3. writes the poses of awake dynamic bodies and moved kinematic bodies to their transforms;
//   4. raises the events of the step: trigger exits, then trigger enters and contact begins,
//      ordered by the instance ids of the two colliders (lower pair first; within a pair the
//      lower id's object first). Each event goes to every component of both objects.
//
// Pairs: two colliders interact when their layers collide in the matrix, they belong to
// different bodies, and at least one is a dynamic body (a kinematic body also meets triggers).
// A trigger pair enters when the shapes overlap and exits once they are apart by more than
// Bullet's contact breaking distance (0.02), so a body resting on a trigger's face does not
// flicker. A contact begins with Bullet's first contact point of the pair (the shapes within
// its contact breaking distance, 0.02), so the record's relative velocity is the approach
// speed before the solver reacts. A pair whose collider leaves the world (disabled, destroyed,
// rebuilt) is dropped without an exit event.
//
// Teardown: components leave the world in OnDisable/OnDestroy; the world outlives the objects
// (engine services are destroyed last), and a world destroyed first takes every Bullet object
// out of itself and leaves the components outside the world.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  Engine& engine() const { return engine_; }

  Vector3 gravity() const { return gravity_; }
  void SetGravity(Vector3 gravity);
  // Solver iterations per step (Bullet's default 10); values below 1 are refused.
  int solverIterations() const;
  void SetSolverIterations(int iterations);
  // Whether a pair whose exact bounds are apart skips the narrow phase (a moving body's bounds
  // are grown by Bullet's contact breaking distance, 0.02). The broadphase keeps pairs while
  // boxes grown by a further 0.05 overlap, which in a heap of thin coins means coins two layers
  // apart. No contact is lost: shapes that far apart get no contact point, and the points they
  // had are dropped as the narrow phase would drop them. On by default; off runs every
  // broadphase pair as Bullet does.
  bool tightPairBounds = true;
  // Bullet's split impulse: penetrations shallower than this depth (metres, default 0.04) are
  // corrected through the bodies' velocities (the push is left in their speed); deeper ones
  // are pushed apart by moving the bodies without giving them velocity. 0 moves every
  // penetration apart without velocity. Negative values are refused.
  float splitImpulseThreshold() const;
  void SetSplitImpulseThreshold(float depth);
  // The share of the penetration the split impulse removes per step (default 0.2), above 0
  // and at most 1.
  float splitImpulseErp() const;
  void SetSplitImpulseErp(float erp);
  // Friction that holds a resting contact where it began ("physics.frictionAnchors", true by
  // default): each coin contact point keeps the two points, one on each body, where it began,
  // and its friction pulls them back together in both directions across the normal, so a coin
  // does not creep by what the solver leaves unsolved each step; a contact that slips farther
  // than 1 cm starts again where it is, so coins still slide where friction cannot hold them.
  // Off: Bullet's friction, one direction along the sliding, without a memory of where the
  // contact began (friction_anchor.h).
  bool frictionAnchors() const;
  void SetFrictionAnchors(bool on);
  // Sweeps over the contact rows alone after the solver's iterations ("physics.contactSweeps",
  // default 20, 0 to 200; others are refused): a stack carries its load when the contacts have
  // passed it down from coin to coin, about one sweep per coin of the stack, and a contact row
  // costs a third of a full iteration of a point (contact_solver.h).
  static constexpr int kDefaultContactSweeps = 20;
  int contactSweeps() const;
  void SetContactSweeps(int sweeps);
  // Whether the solver's rows run through the layer's SSE2 versions ("physics.simdSolverRows",
  // true by default; read when the world is made).
  bool simdSolverRows() const;
  // Whether a body whose own speed stayed under its sleep thresholds for 2 s sleeps while the
  // bodies around it still creep ("physics.sleepSettledBodies", false by default; read when
  // the world is made; island_manager.h).
  bool sleepSettledBodies() const;
  // Whether queries report triggers when they ask for QueryTriggers::UseGlobal.
  bool queriesHitTriggers = true;

  const LayerCollisionMatrix& collisionMatrix() const { return matrix_; }
  void SetCollisionMatrix(const LayerCollisionMatrix& matrix);
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const { return !matrix_.Collides(a, b); }

  // The nearest hit along the ray within maxDistance, on layers in layerMask (bit i: layer i).
  // A direction of zero length hits nothing.
  std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction,
                                    float maxDistance = std::numeric_limits<float>::infinity(),
                                    int layerMask = -1,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal) const;
  std::optional<RaycastHit> Raycast(const Ray& ray,
                                    float maxDistance = std::numeric_limits<float>::infinity(),
                                    int layerMask = -1,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal) const {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
  }
  // Every hit along the ray, nearest first (one per collider).
  std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                     float maxDistance = std::numeric_limits<float>::infinity(),
                                     int layerMask = -1,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal) const;

  // Runs one physics step of `dt` seconds now (the frame hook calls it with fixedDeltaTime).
  void Step(float dt);

  // Wall-clock seconds spent in the parts of the last Step, for diagnostics and benchmarks.
  struct StepTimings {
    double syncIn = 0, simulate = 0, syncOut = 0, events = 0;
  };
  const StepTimings& lastStepTimings() const { return timings_; }

  // Figures for tests and diagnostics.
  int bodyCount() const { return static_cast<int>(bodies_.size()); }
  int colliderCount() const { return static_cast<int>(colliders_.size()); }
  int awakeBodyCount() const;
  int touchingPairCount() const {
    return static_cast<int>(contactCounts_.size() + triggerPairs_.size());
  }
  // Broadphase pairs skipped for their bounds (tightPairBounds), and pairs tested, in the last
  // step.
  int skippedPairCount() const;
  int testedPairCount() const;
  btDiscreteDynamicsWorld& bulletWorld() { return *world_; }

 private:
  friend class Collider;
  friend class PhysicsBody;

  // A trigger pair seen in this step's manifolds.
  struct Pair {
    std::uint64_t key;  // lower collider id << 32 | higher collider id
    bool touching;      // the shapes overlap
  };
  // A manifold of two of our objects, neither a trigger, that has contact points.
  struct LiveManifold {
    std::uint64_t key = 0;
    bool counted = false;  // its pair's count includes it
  };

  // Rebuilds everything of one object in the world: its body and its colliders.
  // Reads the "physics.*" settings other than the contact pool size (physics_world_settings.cpp).
  void ReadSettings(const Settings& settings);
  void RefreshObject(SceneObject& object);
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void Register(PhysicsBody& body);
  void Unregister(PhysicsBody& body);
  void AddToWorld(btCollisionObject& object, bool rigid);
  void RemoveFromWorld(btCollisionObject& object, bool rigid);
  void DropPairsOf(int colliderId);
  void ReAddAll();

  void SyncIn();
  void SyncOut();
  void CollectEvents();
  void ManifoldStarted(const btPersistentManifold& manifold, bool trigger);
  void ManifoldEnded(const btPersistentManifold& manifold, bool trigger);
  // The pair of the manifold's colliders (none without contact points or colliders), and
  // whether the shapes overlap.
  std::optional<std::uint64_t> KeyOf(const btPersistentManifold& manifold, bool& touching) const;
  // Bullet's contact started and ended callbacks are process-wide: ours are installed while a
  // world of ours steps or takes an object out, and whatever was installed before comes back
  // afterwards, so other Bullet worlds in the process are left alone.
  class ManifoldHooks {
   public:
    ManifoldHooks();
    ~ManifoldHooks();
    ManifoldHooks(const ManifoldHooks&) = delete;
    ManifoldHooks& operator=(const ManifoldHooks&) = delete;

   private:
    void (*started_)(btPersistentManifold* const&);
    void (*ended_)(btPersistentManifold* const&);
  };
  static PhysicsWorld* WorldOf(const btPersistentManifold& manifold, bool& trigger);
  static void OnManifoldStarted(btPersistentManifold* const& manifold);
  static void OnManifoldEnded(btPersistentManifold* const& manifold);
  void DeliverEvents();
  Collider* ColliderOf(const btCollisionObject* object, int childIndex) const;

  Engine& engine_;
  int hook_ = 0;
  Vector3 gravity_{0.0f, -9.81f, 0.0f};
  LayerCollisionMatrix matrix_;

  // Declared in build order; destroyed in reverse, the world first.
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<physics_detail::CoinAlgorithms> coinAlgorithms_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  physics_detail::PairBoundsDispatcher* pairBounds_ = nullptr;  // dispatcher_ itself
  std::unique_ptr<btOverlappingPairCache> pairCache_;           // the broadphase's
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  physics_detail::ContactSolver* contactSolver_ = nullptr;  // solver_ itself
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  std::unordered_map<int, Collider*> colliders_;  // by instance id
  std::vector<PhysicsBody*> bodies_;
  std::vector<Collider*> standalone_;  // colliders with their own collision object

  // Contact and trigger pairs. Bullet reports each manifold that gains its first contact
  // point and each that loses its last one (ManifoldStarted, ManifoldEnded), so a step looks
  // at what changed, and at the manifolds of triggers, instead of at every manifold.
  std::unordered_map<const btPersistentManifold*, LiveManifold> live_;
  std::vector<const btPersistentManifold*> started_;  // since the last collection
  std::vector<std::uint64_t> endedKeys_;  // pairs of counted manifolds that ended since then
  std::unordered_map<std::uint64_t, int> contactCounts_;  // touching pair: manifolds with points
  std::unordered_set<const btPersistentManifold*> liveTriggers_;  // trigger manifolds with points
  std::vector<std::uint64_t> triggerPairs_;      // trigger pairs inside each other, sorted
  std::vector<std::uint64_t> nextTriggerPairs_;  // the same for this step, while it is built
  std::vector<Pair> scratch_;  // this step's trigger pairs while they are collected
  struct Event;
  std::vector<Event> events_;  // the events of the step, in delivery order
  StepTimings timings_;
};

}  // namespace engine
