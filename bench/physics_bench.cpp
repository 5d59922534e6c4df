// The physics step of the pusher table: coins on a tray with walls and a kinematic pusher
// bar moving z = -6 + 2 sin(2t), through the engine's physics layer and, in the same run, through
// a plain Bullet world with the same bodies and Bullet's stock settings. One benchmark
// iteration is one 0.02 s step. Counters: awake bodies, coins stacked on others (centre above
// 0.15), coins lost (below the tray), Bullet's manifolds at the end, the share of broadphase
// pairs the layer skipped for their exact bounds (skipped%), and the median linear and angular
// speeds of the coins at the end and the 90th percentile of the linear ones (v50, w50, v90: a
// heap that has come to rest shows values near 0). A layer run also prints a digest of every
// body's pose and velocities at its end on stderr: two builds that simulate alike print the same.
//
//   PhysicsStep/bullet/<coins>/<moving>      plain Bullet, stock settings
//   PhysicsStep/exact/<coins>/<moving>       the layer doing what plain Bullet does
//                                            (physics.tightPairBounds off): the layer's cost
//   PhysicsStep/layer/<coins>/<moving>       the layer with its defaults
//   PhysicsStep/tuned/<coins>/<moving>       the layer with the fastest coin settings (kTuned)
//   PhysicsStep/bullet-tuned/<coins>/<moving>  plain Bullet with the same coins as `tuned`
//   PhysicsTuning/<variant>                  the layer at 1,000 coins with settings to try
//   BulletTuning/<variant>                   plain Bullet at 1,000 coins with settings to try
//   PhysicsRest/seed<n>                      PhysicsStep/layer/1000/moving with the heap dropped
//                                            as the scripted run's seed n drops it
//   PhysicsSettle/<variant>/seed<n>          the scripted run that compares outcomes (RunSettle),
//                                            over sixteen heaps (_standing: the pusher stands
//                                            after the first 20 s while coins still drop)
//   PhysicsSettleLong/<variant>/seed<n>      the same with 60 s of strokes
//   PhysicsHeap/<variant>                    the heap of PhysicsTuning/<variant> over 20 s with the
//                                            pusher standing, a line a second on stderr (RunHeap),
//                                            with the census of the pairs the general convex test
//                                            takes (LayerTable::Census)
//   PhysicsTower/<height>/<shift>            four towers of coins standing for 10 s (RunTower)
//
// Run a release build: cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPUSHER_BUILD_BENCH=ON.

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/coin_collider.h"
#include "platform/physics/coin_contact.h"
#include "platform/physics/collider.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"

namespace {

constexpr float kDt = 0.02f;
constexpr float kCoinRadius = 0.35f, kCoinHeight = 0.1f, kCoinMass = 0.01f;
constexpr float kCcdThreshold = 0.05f, kCcdRadius = 0.04f;

struct Settings {
  int sides = 0;  // 0: Bullet's cylinder; n: an n-sided prism hull; -1: a box of the same area
  float margin = -1.0f;      // negative: Bullet's default
  int iterations = 10;       // solver iterations
  float linearSleep = 0.8f;  // sleeping thresholds
  float angularSleep = 1.0f;
  float layerSpacing = 0.3f;     // vertical spacing of the drop layers
  int contactPool = 0;           // physics.contactPoolSize; 0: Bullet's default 4096
  bool polyhedral = false;       // hull coins with polyhedral contact clipping (plain Bullet only)
  float deactivation = 2.0f;     // gDeactivationTime (plain Bullet only; restored afterwards)
  bool tight = true;             // physics.tightPairBounds (layer only)
  float splitThreshold = 0.04f;  // physics.splitImpulseThreshold (layer only)
  float splitErp = 0.2f;         // physics.splitImpulseErp (layer only)
  float drag = 0.0f;             // coin drag and angular drag (layer only)
  float angularDrag = 0.05f;
  bool rest = false;         // tuning runs: measure with the pusher standing
  float friction = 0.0f;     // > 0: the coins' physic material (static and dynamic; layer only)
  int dropSeed = 0;          // shifts where the coins start and the dropped coins land
  float squareSide = 0.62f;  // sides < 0: the side of the square coin
  bool simdRows = true;      // physics.simdSolverRows (layer only)
  int solverModeExtra = 0;   // flags added to Bullet's solver mode (layer only; experiments)
  float warmstart = 0.85f;   // Bullet's warm starting factor (layer only)
  float rolling = 0.0f;      // rolling friction of every object (layer only; experiments)
  bool settled = false;      // physics.sleepSettledBodies (layer only)
  bool anchors = true;       // physics.frictionAnchors (layer only)
  int sweeps = -1;           // physics.contactSweeps; negative: the world's default (layer only)
  int standAfter = -1;       // scripted runs: the pusher stands from this step on
};

// The tuned coin (see the README of the physics layer): a flat square, BoxCollider 0.58 x 0.1 x
// 0.58, with a physic material of friction 0.9 (the tray's is 0.6, averaged per contact),
// everything else at the layer's defaults. Of the square coins tried it comes closest to round
// coins in the scripted run; a square of a round coin's area (0.62) at the default material
// pushes far more coins over the edge.
constexpr Settings kTuned{.sides = -1, .friction = 0.9f, .squareSide = 0.58f};

float PusherZ(double t) {
  return static_cast<float>(-6.0 + 2.0 * std::sin(2.0 * t));
}

// Where coin i starts: layers of 100 on a 0.9 grid, from 0.3 m up, in front of the pusher.
btVector3 CoinStart(int i, const Settings& s) {
  const int layer = i / 100, k = i % 100;
  const float x =
      -4.05f + 0.9f * static_cast<float>(k % 10) + 0.05f * static_cast<float>(layer % 3);
  const float z = -2.5f + 0.9f * static_cast<float>(k / 10) + 0.05f * static_cast<float>(layer % 2);
  // Other drop seeds nudge each layer by up to 4 cm, so that the heap itself forms differently.
  float nx = 0, nz = 0;
  if (s.dropSeed != 0) {
    const auto h = (static_cast<std::uint32_t>(layer) * 73856093u) ^
                   (static_cast<std::uint32_t>(s.dropSeed) * 19349663u);
    nx = 0.01f * static_cast<float>(static_cast<int>((h >> 4) % 9) - 4);
    nz = 0.01f * static_cast<float>(static_cast<int>((h >> 12) % 9) - 4);
  }
  return {x + nx, 0.3f + s.layerSpacing * static_cast<float>(layer), z + nz};
}

// The static tray: floor top at y = 0, 10 x 16, walls 2 high.
struct Box {
  btVector3 centre, half;
};
const Box kTray[] = {{{0, -0.5f, 0}, {5.5f, 0.5f, 8.5f}},
                     {{-5.25f, 1, 0}, {0.25f, 1, 8.5f}},
                     {{5.25f, 1, 0}, {0.25f, 1, 8.5f}},
                     {{0, 1, 8.25f}, {5.5f, 1, 0.25f}},
                     {{0, 1, -8.25f}, {5.5f, 1, 0.25f}}};
const btVector3 kPusherHalf(4.9f, 0.4f, 1.0f);
// The front edge of the tray in the scripted run, 0.85 m in front of the last row of coins
// dropped, and the catch zone below it: from under the tray floor (its bottom at y = -1) down
// to the catch floor, 2 m back under the tray and 6 m out in front.
constexpr float kFrontEdge = 6.5f;
const btVector3 kBinCentre(0, -2.25f, kFrontEdge + 2.0f);
const btVector3 kBinHalf(6.0f, 1.25f, 4.0f);

engine::Vector3 ToVector(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

class Table {
 public:
  virtual ~Table() = default;
  virtual void Step(double t) = 0;
  virtual int Awake() const = 0;
  virtual int Manifolds() const = 0;
  virtual std::vector<float> CoinHeights() const = 0;
  // Seconds of the last step outside Bullet's stepSimulation (the layer's own work).
  virtual double LayerSeconds() const { return 0; }
  virtual double SimulateSeconds() const { return 0; }
};

// Plain Bullet, as its samples set it up.
class BulletTable : public Table {
 public:
  BulletTable(int coins, const Settings& s) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                       solver_.get(), config_.get());
    world_->setGravity(btVector3(0, -9.81f, 0));
    for (const Box& b : kTray) {
      shapes_.push_back(std::make_unique<btBoxShape>(b.half));
      AddBody(0, shapes_.back().get(), b.centre, nullptr);
    }
    shapes_.push_back(std::make_unique<btBoxShape>(kPusherHalf));
    pusherMotion_ = std::make_unique<btDefaultMotionState>(
        btTransform(btQuaternion::getIdentity(), btVector3(0, 0.4f, PusherZ(0))));
    pusher_ = AddBody(0, shapes_.back().get(), btVector3(0, 0.4f, PusherZ(0)), pusherMotion_.get());
    pusher_->setCollisionFlags(pusher_->getCollisionFlags() |
                               btCollisionObject::CF_KINEMATIC_OBJECT);
    pusher_->setActivationState(DISABLE_DEACTIVATION);
    if (s.sides == 0) {
      coinShape_ =
          std::make_unique<btCylinderShape>(btVector3(kCoinRadius, kCoinHeight / 2, kCoinRadius));
    } else if (s.sides < 0) {
      // A square coin, as the layer's BoxCollider builds it.
      coinShape_ = std::make_unique<btBoxShape>(
          btVector3(s.squareSide / 2, kCoinHeight / 2, s.squareSide / 2));
    } else {
      // The same prism the layer's CoinCollider builds.
      const float m = s.margin >= 0 ? s.margin : CONVEX_DISTANCE_MARGIN;
      auto hull = std::make_unique<btConvexHullShape>();
      for (int k = 0; k < s.sides; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(s.sides);
        const float x = (kCoinRadius - m) * std::cos(a), z = (kCoinRadius - m) * std::sin(a);
        hull->addPoint(btVector3(x, kCoinHeight / 2 - m, z), false);
        hull->addPoint(btVector3(x, -kCoinHeight / 2 + m, z), false);
      }
      hull->recalcLocalAabb();
      if (s.polyhedral) hull->initializePolyhedralFeatures();
      coinShape_ = std::move(hull);
    }
    if (s.margin >= 0) coinShape_->setMargin(s.margin);
    world_->getSolverInfo().m_numIterations = s.iterations;
    savedDeactivation_ = gDeactivationTime;
    gDeactivationTime = s.deactivation;
    btVector3 inertia;
    coinShape_->calculateLocalInertia(kCoinMass, inertia);
    for (int i = 0; i < coins; ++i) {
      btRigidBody* coin = AddBody(kCoinMass, coinShape_.get(), CoinStart(i, s), nullptr, inertia);
      coin->setCcdMotionThreshold(kCcdThreshold);
      coin->setCcdSweptSphereRadius(kCcdRadius);
      coin->setSleepingThresholds(s.linearSleep, s.angularSleep);
      coins_.push_back(coin);
    }
  }
  ~BulletTable() override {
    // Out of the world before the bodies go.
    for (auto& b : bodies_) world_->removeRigidBody(b.get());
    gDeactivationTime = savedDeactivation_;
  }
  void Step(double t) override {
    if (moving) {
      pusherMotion_->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(0, 0.4f, PusherZ(t))));
    }
    world_->stepSimulation(kDt, 1, kDt);
  }
  int Awake() const override {
    int n = 0;
    for (const btRigidBody* c : coins_) n += c->isActive() ? 1 : 0;
    return n;
  }
  int Manifolds() const override { return dispatcher_->getNumManifolds(); }
  std::vector<float> CoinHeights() const override {
    std::vector<float> out;
    for (const btRigidBody* c : coins_) out.push_back(c->getWorldTransform().getOrigin().y());
    return out;
  }
  bool moving = true;

 private:
  btRigidBody* AddBody(float mass, btCollisionShape* shape, btVector3 at, btMotionState* motion,
                       btVector3 inertia = btVector3(0, 0, 0)) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, motion, shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    world_->addRigidBody(bodies_.back().get());
    return bodies_.back().get();
  }

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::unique_ptr<btConvexShape> coinShape_;
  float savedDeactivation_ = 2.0f;
  std::unique_ptr<btDefaultMotionState> pusherMotion_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<btRigidBody*> coins_;
  btRigidBody* pusher_ = nullptr;
};

// Counts the bodies entering its trigger volume, and how many of those had entered before.
class CatchCounter : public engine::Component {
 public:
  int enters = 0, reentries = 0, exits = 0;
  void OnTriggerEnter(engine::Collider& other) override {
    ++enters;
    if (!seen_.insert(other.instanceId()).second) ++reentries;
  }
  void OnTriggerExit(engine::Collider& /*other*/) override { ++exits; }
  bool Saw(int colliderId) const { return seen_.count(colliderId) != 0; }

 private:
  std::set<int> seen_;
};

// The same table made of scene objects and the physics layer's components. With `openFront`
// the floor ends at z = kFrontEdge without a front wall, and a catch zone below the front edge
// counts the coins that fall over it (a catch floor keeps them inside the zone).
class LayerTable : public Table {
 public:
  LayerTable(int coins, const Settings& s, bool openFront = false) : settings_(s) {
    if (s.friction > 0) {
      material_ = std::make_shared<engine::PhysicMaterial>();
      material_->staticFriction = material_->dynamicFriction = s.friction;
    }
    engine_ = std::make_unique<engine::Engine>();
    nlohmann::json root;
    root["physics"]["tightPairBounds"] = s.tight;
    root["physics"]["splitImpulseThreshold"] = s.splitThreshold;
    root["physics"]["splitImpulseErp"] = s.splitErp;
    root["physics"]["simdSolverRows"] = s.simdRows;
    root["physics"]["sleepSettledBodies"] = s.settled;
    if (s.contactPool > 0) root["physics"]["contactPoolSize"] = s.contactPool;
    engine_->SetService(
        std::make_shared<engine::Settings>(engine::Settings::FromJson(root, "bench")));
    engine::PhysicsWorld& world = engine_->Service<engine::PhysicsWorld>();
    world.SetSolverIterations(s.iterations);
    world.bulletWorld().getSolverInfo().m_solverMode |= s.solverModeExtra;
    world.bulletWorld().getSolverInfo().m_warmstartingFactor = s.warmstart;
    world.SetFrictionAnchors(s.anchors);
    if (s.sweeps >= 0) world.SetContactSweeps(s.sweeps);
    for (Box b : kTray) {
      if (openFront && b.centre.z() > 8.0f) continue;
      if (openFront && b.centre.y() < 0) {
        const float back = b.centre.z() - b.half.z();
        b.centre.setZ(0.5f * (back + kFrontEdge));
        b.half.setZ(0.5f * (kFrontEdge - back));
      }
      engine::SceneObject& o = engine_->CreateObject("Tray");
      o.transform().SetPosition({b.centre.x(), b.centre.y(), b.centre.z()});
      o.AddComponent<engine::BoxCollider>().SetSize(
          {2 * b.half.x(), 2 * b.half.y(), 2 * b.half.z()});
    }
    engine::SceneObject& p = engine_->CreateObject("Pusher");
    p.transform().SetPosition({0, 0.4f, PusherZ(0)});
    p.AddComponent<engine::BoxCollider>().SetSize(
        {2 * kPusherHalf.x(), 2 * kPusherHalf.y(), 2 * kPusherHalf.z()});
    pusher_ = &p.AddComponent<engine::PhysicsBody>();
    pusher_->SetIsKinematic(true);
    if (openFront) {
      // The catch bin reaches 2 m back under the tray, so that a coin sliding on its floor
      // stays in it.
      engine::SceneObject& zone = engine_->CreateObject("CatchZone");
      zone.transform().SetPosition(ToVector(kBinCentre));
      auto& box = zone.AddComponent<engine::BoxCollider>();
      box.SetSize(ToVector(2 * kBinHalf));
      box.SetIsTrigger(true);
      catch_ = &zone.AddComponent<CatchCounter>();
      engine::SceneObject& floor = engine_->CreateObject("CatchFloor");
      floor.transform().SetPosition({0, kBinCentre.y() - kBinHalf.y() - 0.5f, kBinCentre.z()});
      floor.AddComponent<engine::BoxCollider>().SetSize({2 * kBinHalf.x(), 1, 2 * kBinHalf.z()});
    }
    for (int i = 0; i < coins; ++i) AddCoin(CoinStart(i, s));
  }
  void AddCoin(btVector3 at) {
    engine::SceneObject& c = engine_->CreateObject("Coin");
    c.transform().SetPosition({at.x(), at.y(), at.z()});
    if (settings_.sides < 0) {
      // A square coin.
      auto& box = c.AddComponent<engine::BoxCollider>();
      box.SetSize({settings_.squareSide, kCoinHeight, settings_.squareSide});
      if (settings_.margin >= 0) box.SetMargin(settings_.margin);
      box.sharedMaterial = material_;
    } else {
      auto& shape = c.AddComponent<engine::CoinCollider>();
      shape.SetRadius(kCoinRadius);
      shape.SetHeight(kCoinHeight);
      shape.SetSides(settings_.sides);
      if (settings_.margin >= 0) shape.SetMargin(settings_.margin);
      shape.sharedMaterial = material_;
    }
    auto& body = c.AddComponent<engine::PhysicsBody>();
    body.SetMass(kCoinMass);
    body.SetCcdMotionThreshold(kCcdThreshold);
    body.SetCcdSweptSphereRadius(kCcdRadius);
    body.SetLinearSleepThreshold(settings_.linearSleep);
    body.SetAngularSleepThreshold(settings_.angularSleep);
    body.SetDrag(settings_.drag);
    body.SetAngularDrag(settings_.angularDrag);
    coins_.push_back(&c);
  }
  std::vector<float> Speeds(bool angular) const {
    std::vector<float> out;
    for (const engine::SceneObject* c : coins_) {
      const auto* b = c->GetComponent<engine::PhysicsBody>();
      out.push_back(angular ? b->angularVelocity().magnitude() : b->velocity().magnitude());
    }
    return out;
  }
  const CatchCounter* catchZone() const { return catch_; }
  // What the heap does: the coins' median speed, their median spin about the coin axis and
  // about the axes across it (tipping), the share tilted more than 5 degrees, the kinetic
  // energy, the coins over the bodies' sleep thresholds (hot) and over the speeds that join
  // islands (movers); the contact points, those new this step (fresh), the share deeper than
  // 5 mm and the deepest; the pairs with a point deeper than 5 mm, coin-coin and other, and of
  // the coin-coin ones those the general convex test finds less than half as deep (phantom).
  // With `dump`, a line on stderr for each of the first deep coin-coin pairs.
  struct HeapState {
    float v50 = 0, spin50 = 0, tip50 = 0, tilted = 0, energy = 0, deep = 0, deepest = 0;
    int points = 0, awake = 0;
    int fresh = 0, hot = 0, movers = 0;
    int deepPairs = 0, phantom = 0, deepCoinCoin = 0, deepCoinBox = 0;
  };
  HeapState Heap(bool dump = false) const {
    HeapState h;
    std::vector<float> v, spin, tip;
    int tilted = 0;
    for (const engine::SceneObject* c : coins_) {
      const auto* b = c->GetComponent<engine::PhysicsBody>();
      const engine::Vector3 lv = b->velocity(), av = b->angularVelocity();
      const engine::Quaternion q = c->transform().rotation();
      const engine::Vector3 axis = q * engine::Vector3{0, 1, 0};
      const float along = av.x * axis.x + av.y * axis.y + av.z * axis.z;
      const engine::Vector3 across{av.x - along * axis.x, av.y - along * axis.y,
                                   av.z - along * axis.z};
      v.push_back(lv.magnitude());
      spin.push_back(std::fabs(along));
      tip.push_back(across.magnitude());
      tilted += std::fabs(axis.y) < std::cos(5.0f * 3.14159265f / 180.0f) ? 1 : 0;
      h.energy += 0.5f * kCoinMass * lv.sqrMagnitude();
      h.hot += lv.magnitude() > 0.8f || av.magnitude() > 1.0f ? 1 : 0;
      h.movers += lv.magnitude() > 0.05f || av.magnitude() > 0.25f ? 1 : 0;
    }
    std::sort(v.begin(), v.end());
    std::sort(spin.begin(), spin.end());
    std::sort(tip.begin(), tip.end());
    h.v50 = v[v.size() / 2];
    h.spin50 = spin[spin.size() / 2];
    h.tip50 = tip[tip.size() / 2];
    h.tilted = static_cast<float>(tilted) / static_cast<float>(coins_.size());
    btDispatcher* d = engine_->Service<engine::PhysicsWorld>().bulletWorld().getDispatcher();
    int deep = 0;
    for (int i = 0; i < d->getNumManifolds(); ++i) {
      const btPersistentManifold* m = d->getManifoldByIndexInternal(i);
      float mdeep = 0;
      for (int k = 0; k < m->getNumContacts(); ++k)
        mdeep = std::min(mdeep, m->getContactPoint(k).getDistance());
      if (mdeep < -0.005f) {
        ++h.deepPairs;
        const auto* s0 = m->getBody0()->getCollisionShape();
        const auto* s1 = m->getBody1()->getCollisionShape();
        const bool cc = s0->getShapeType() == CYLINDER_SHAPE_PROXYTYPE &&
                        s1->getShapeType() == CYLINDER_SHAPE_PROXYTYPE;
        if (cc) {
          ++h.deepCoinCoin;
          btVoronoiSimplexSolver simplex;
          btGjkEpaPenetrationDepthSolver epa;
          btGjkPairDetector gjk(static_cast<const btConvexShape*>(s0),
                                static_cast<const btConvexShape*>(s1), &simplex, &epa);
          btGjkPairDetector::ClosestPointInput in;
          in.m_transformA = m->getBody0()->getWorldTransform();
          in.m_transformB = m->getBody1()->getWorldTransform();
          btPointCollector out;
          gjk.getClosestPoints(in, out, nullptr);
          if (!out.m_hasResult || out.m_distance > 0.5f * mdeep) ++h.phantom;
          if (dump && h.deepCoinCoin <= 12) {
            using namespace engine::physics_detail;
            const btTransform& ta = m->getBody0()->getWorldTransform();
            const btTransform& tb = m->getBody1()->getWorldTransform();
            const CoinShape a = CoinShape::At(ta, kCoinRadius, kCoinHeight / 2);
            const CoinShape b = CoinShape::At(tb, kCoinRadius, kCoinHeight / 2);
            CoinContact cc2;
            const CoinTest t = CoinAgainstCoin(a, b, 0.02f, cc2);
            const btVector3 dd = a.centre - b.centre;
            const btVector3 n = m->getContactPoint(0).m_normalWorldOnB;
            std::fprintf(stderr,
                         "  pair: test=%d pts=%d mdeep=%.4f epa=%.4f ax=%.3f ay=%.3f by=%.3f "
                         "axial=%.3f radial=%.3f n.a=%.3f n.b=%.3f n.y=%.3f life=%d\n",
                         static_cast<int>(t), m->getNumContacts(), mdeep, out.m_distance,
                         std::fabs(a.axis.dot(b.axis)), a.axis.y(), b.axis.y(), dd.dot(b.axis),
                         (dd - b.axis * dd.dot(b.axis)).length(), n.dot(a.axis), n.dot(b.axis),
                         n.y(), m->getContactPoint(0).getLifeTime());
          }
        } else {
          ++h.deepCoinBox;
        }
      }
      for (int k = 0; k < m->getNumContacts(); ++k) {
        const float dist = m->getContactPoint(k).getDistance();
        ++h.points;
        h.fresh += m->getContactPoint(k).getLifeTime() == 0 ? 1 : 0;
        deep += dist < -0.005f ? 1 : 0;
        h.deepest = std::min(h.deepest, dist);
      }
    }
    h.deep = h.points > 0 ? static_cast<float>(deep) / static_cast<float>(h.points) : 0;
    h.awake = Awake();
    return h;
  }
  // An FNV-1a hash of the bits of every body's pose and velocities: two builds that simulate
  // the same steps the same way print the same digest.
  std::uint64_t PoseDigest() const {
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const btVector3& v) {
      for (int k = 0; k < 3; ++k) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v.m_floats[k], sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
      }
    };
    const btCollisionObjectArray& all =
        engine_->Service<engine::PhysicsWorld>().bulletWorld().getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
      const btTransform& t = all[i]->getWorldTransform();
      mix(t.getOrigin());
      for (int r = 0; r < 3; ++r) mix(t.getBasis()[r]);
      if (const btRigidBody* b = btRigidBody::upcast(all[i])) {
        mix(b->getLinearVelocity());
        mix(b->getAngularVelocity());
      }
    }
    return h;
  }
  // Which of the coin pairs in reach go to the general convex test, by pose. The narrow phase
  // of the next step tests the poses the bodies have now, so a census taken between two steps
  // is what that step's coin rules answer (up to pairs that keep their points unchanged); the
  // rules are run here again, outside the step, and nothing of this is in the layer's own path.
  enum PairClass {
    kRules,           // the coin rules give the contact
    kRimRim10,        // coin on coin, axes less than 10 degrees apart
    kRimRim30,        // 10 to 30 degrees
    kRimRim60,        // 30 to 60 degrees
    kRimRim90,        // 60 to 90 degrees
    kBoxFaceOnEdge,   // coin on box, the coin's own face separates best (a box edge on the face)
    kBoxRimOverEdge,  // coin on box, a touching point falls off the box face (over its edge)
    kOther,
    kClasses
  };
  static constexpr const char* kClassNames[kClasses] = {"rules", "rr10",    "rr30",   "rr60",
                                                        "rr90",  "boxFace", "boxRim", "other"};
  using PairKey = std::pair<const void*, const void*>;
  static PairKey Key(const void* a, const void* b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }
  std::map<PairKey, PairClass> Census() const {
    using namespace engine::physics_detail;
    std::map<PairKey, PairClass> out;
    btCollisionWorld& world = engine_->Service<engine::PhysicsWorld>().bulletWorld();
    btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
      const auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
      const auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
      const btCollisionShape* s0 = o0->getCollisionShape();
      const btCollisionShape* s1 = o1->getCollisionShape();
      const bool c0 = s0->getShapeType() == CYLINDER_SHAPE_PROXYTYPE;
      const bool c1 = s1->getShapeType() == CYLINDER_SHAPE_PROXYTYPE;
      if (!c0 && !c1) continue;
      const btScalar threshold =
          std::min(s0->getContactBreakingThreshold(gContactBreakingThreshold),
                   s1->getContactBreakingThreshold(gContactBreakingThreshold));
      const btCollisionObject* coinObj = c0 ? o0 : o1;
      const btCollisionObject* otherObj = c0 ? o1 : o0;
      const auto* cyl = static_cast<const btCylinderShape*>(coinObj->getCollisionShape());
      const btVector3 e = cyl->getHalfExtentsWithMargin();
      const CoinShape coin = CoinShape::At(coinObj->getWorldTransform(), e.x(), e.y());
      CoinContact contact;
      CoinTest t = CoinTest::Apart;
      PairClass cls = kOther;
      if (c0 && c1) {
        const btVector3 e1 = static_cast<const btCylinderShape*>(s1)->getHalfExtentsWithMargin();
        const CoinShape second = CoinShape::At(o1->getWorldTransform(), e1.x(), e1.y());
        t = CoinAgainstCoin(coin, second, threshold, contact);
        const btScalar deg =
            std::acos(std::min(btScalar(1), std::fabs(coin.axis.dot(second.axis)))) *
            SIMD_DEGS_PER_RAD;
        cls = deg < 10 ? kRimRim10 : deg < 30 ? kRimRim30 : deg < 60 ? kRimRim60 : kRimRim90;
      } else if (otherObj->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const btVector3 half = static_cast<const btBoxShape*>(otherObj->getCollisionShape())
                                   ->getHalfExtentsWithMargin();
        const btTransform& box = otherObj->getWorldTransform();
        t = CoinAgainstBox(coin, box, half, threshold, contact);
        // The same separations the box rule compares.
        const btVector3 rel = coin.centre - box.getOrigin();
        btScalar faceSep = -BT_LARGE_FLOAT, along = 0;
        for (int k = 0; k < 3; ++k) {
          const btVector3 axis = box.getBasis().getColumn(k);
          faceSep = std::max(faceSep, std::fabs(axis.dot(rel)) - half[k] - coin.Extent(axis));
          along += half[k] * std::fabs(axis.dot(coin.axis));
        }
        const btScalar axisSep = std::fabs(coin.axis.dot(rel)) - coin.halfHeight - along;
        cls = axisSep > faceSep + btScalar(1e-3) ? kBoxFaceOnEdge : kBoxRimOverEdge;
      } else if (otherObj->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE) {
        t = CoinTest::Touching;  // planes are always covered
      } else {
        t = CoinTest::Uncovered;
      }
      if (t == CoinTest::Apart) continue;
      out[Key(o0, o1)] = t == CoinTest::Uncovered ? cls : kRules;
    }
    return out;
  }
  // The pairs of a census, and the points of the manifolds after the step, all and new, split
  // into pairs the rules answered and pairs the general test answered.
  struct CensusCount {
    long pairs[kClasses] = {};
    long points[2] = {}, fresh[2] = {};  // [0] rules, [1] general test
    long steps = 0;
    void Add(const CensusCount& o) {
      for (int k = 0; k < kClasses; ++k) pairs[k] += o.pairs[k];
      for (int k = 0; k < 2; ++k) {
        points[k] += o.points[k];
        fresh[k] += o.fresh[k];
      }
      steps += o.steps;
    }
  };
  CensusCount CountAfterStep(const std::map<PairKey, PairClass>& census) const {
    CensusCount c;
    c.steps = 1;
    for (const auto& [key, cls] : census) ++c.pairs[cls];
    btDispatcher* d = engine_->Service<engine::PhysicsWorld>().bulletWorld().getDispatcher();
    for (int i = 0; i < d->getNumManifolds(); ++i) {
      const btPersistentManifold* m = d->getManifoldByIndexInternal(i);
      const auto it = census.find(Key(m->getBody0(), m->getBody1()));
      if (it == census.end()) continue;
      const int g = it->second == kRules ? 0 : 1;
      // The coin rules start a new point at lifetime 0; the general test's points are aged by
      // the manifold's refresh after the test, so one it added this step has lifetime 1.
      for (int k = 0; k < m->getNumContacts(); ++k) {
        ++c.points[g];
        c.fresh[g] += m->getContactPoint(k).getLifeTime() <= g ? 1 : 0;
      }
    }
    return c;
  }
  std::vector<btVector3> CoinPositions() const {
    std::vector<btVector3> out;
    for (const engine::SceneObject* c : coins_) {
      const engine::Vector3 p = c->transform().position();
      out.emplace_back(p.x, p.y, p.z);
    }
    return out;
  }
  std::vector<int> CoinColliderIds() const {
    std::vector<int> out;
    for (const engine::SceneObject* c : coins_) {
      out.push_back(c->GetComponent<engine::Collider>()->instanceId());
    }
    return out;
  }
  int SkippedPairs() const { return engine_->Service<engine::PhysicsWorld>().skippedPairCount(); }
  int TestedPairs() const { return engine_->Service<engine::PhysicsWorld>().testedPairCount(); }
  void Step(double t) override {
    if (moving) pusher_->MovePosition({0, 0.4f, PusherZ(t)});
    if (settings_.rolling > 0) {
      btCollisionObjectArray& all =
          engine_->Service<engine::PhysicsWorld>().bulletWorld().getCollisionObjectArray();
      for (int i = 0; i < all.size(); ++i) all[i]->setRollingFriction(settings_.rolling);
    }
    engine_->Step(kDt);
  }
  int Awake() const override { return engine_->Service<engine::PhysicsWorld>().awakeBodyCount(); }
  int Manifolds() const override {
    return engine_->Service<engine::PhysicsWorld>()
        .bulletWorld()
        .getDispatcher()
        ->getNumManifolds();
  }
  std::vector<float> CoinHeights() const override {
    std::vector<float> out;
    for (const engine::SceneObject* c : coins_) out.push_back(c->transform().position().y);
    return out;
  }
  engine::PhysicsWorld::StepTimings Timings() const {
    return engine_->Service<engine::PhysicsWorld>().lastStepTimings();
  }
  double LayerSeconds() const override {
    const engine::PhysicsWorld::StepTimings t = Timings();
    return t.syncIn + t.syncOut + t.events;
  }
  double SimulateSeconds() const override { return Timings().simulate; }
  bool moving = true;

 private:
  Settings settings_;
  std::shared_ptr<engine::PhysicMaterial> material_;  // null: the default material
  std::unique_ptr<engine::Engine> engine_;
  engine::PhysicsBody* pusher_ = nullptr;
  CatchCounter* catch_ = nullptr;
  std::vector<engine::SceneObject*> coins_;
};

template <class T>
void RunTable(benchmark::State& state, int coins, bool moving, const Settings& s) {
  T table(coins, s);
  // Drop and settle for 3 s with the pusher moving, then measure at rest or moving.
  double t = 0;
  for (int i = 0; i < 150; ++i, t += kDt) table.Step(t);
  table.moving = moving;
  double layer = 0, simulate = 0, parts[3] = {0, 0, 0};
  long reused = 0, tested = 0;
  for (auto _ : state) {
    table.Step(t);
    t += kDt;
    layer += table.LayerSeconds();
    if constexpr (std::is_same_v<T, LayerTable>) {
      const auto tm = table.Timings();
      parts[0] += tm.syncIn;
      parts[1] += tm.syncOut;
      parts[2] += tm.events;
    }
    simulate += table.SimulateSeconds();
    if constexpr (std::is_same_v<T, LayerTable>) {
      reused += table.SkippedPairs();
      tested += table.TestedPairs();
    }
  }
  if (reused > 0) state.counters["skipped%"] = 100.0 * reused / (reused + tested);
  // The layer's own share of the physics step, next to Bullet's (0 for plain Bullet).
  if (simulate > 0) state.counters["layer%"] = 100.0 * layer / simulate;
  if (simulate > 0) {
    state.counters["in%"] = 100.0 * parts[0] / simulate;
    state.counters["out%"] = 100.0 * parts[1] / simulate;
    state.counters["ev%"] = 100.0 * parts[2] / simulate;
  }
  const std::vector<float> heights = table.CoinHeights();
  int stacked = 0, lost = 0;
  for (float y : heights) {
    stacked += y > 0.15f ? 1 : 0;
    lost += y < -0.5f ? 1 : 0;
  }
  if constexpr (std::is_same_v<T, LayerTable>) {
    std::vector<float> v = table.Speeds(false), w = table.Speeds(true);
    std::sort(v.begin(), v.end());
    std::sort(w.begin(), w.end());
    state.counters["v50"] = v[v.size() / 2];
    state.counters["w50"] = w[w.size() / 2];
    state.counters["v90"] = v[v.size() * 9 / 10];
    std::fprintf(stderr, "layer table, %d coins, %s: pose digest %016llx\n", coins,
                 moving ? "moving" : "at rest",
                 static_cast<unsigned long long>(table.PoseDigest()));
  }
  state.counters["awake"] = table.Awake();
  state.counters["stacked"] = stacked;
  state.counters["lost"] = lost;
  state.counters["manifolds"] = table.Manifolds();
}

// The scripted run that compares settings by outcome: the table with an open front edge and its
// catch zone, the 1,000 coins of the step benchmarks, 20 s (or `pushSteps` steps) of pusher
// strokes with a coin dropped in front of the pusher every 0.2 s, then 6 s with the pusher
// standing; a longer run also counts the coins caught in its first 20 s and after them. The seed
// nudges the starting layers and moves the drop places, so that each seed builds another heap (seed
// 0 is the heap of the step benchmarks). Counters: coins caught over the front edge, re-entries and
// exits of the zone (a coin that tunnels through the catch floor or bounces out of the bin),
// coins lost (below the tray without having entered the catch zone: through the tray), coins
// off the catch floor (caught, then slid or bounced off it), the heights of the coins left on the
// tray (mean, standard deviation, stacked), awake coins at the end, and the physics step time of
// the pushing phase.
void RunSettle(benchmark::State& state, const Settings& s, int pushSteps) {
  constexpr int kCoins = 1000, kFirstSteps = 1000, kRestSteps = 300, kDropEvery = 10;
  for (auto _ : state) {
    LayerTable table(kCoins, s, true);
    double t = 0, pushSeconds = 0;
    int dropped = 0;
    long reused = 0, tested = 0;
    int caughtFirst = 0;
    for (int i = 0; i < pushSteps; ++i, t += kDt) {
      if (i == kFirstSteps) caughtFirst = table.catchZone()->enters;
      if (i % kDropEvery == 0) {
        const float x = -4.0f + 0.1f * static_cast<float>((dropped * 37 + s.dropSeed * 13) % 80);
        table.AddCoin(btVector3(x, 1.2f, -2.2f));
        ++dropped;
      }
      if (i == s.standAfter) table.moving = false;
      const auto a = std::chrono::steady_clock::now();
      table.Step(t);
      pushSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
      reused += table.SkippedPairs();
      tested += table.TestedPairs();
    }
    table.moving = false;
    for (int i = 0; i < kRestSteps; ++i, t += kDt) table.Step(t);

    double sum = 0, sum2 = 0;
    int onTray = 0, stacked = 0, lost = 0, offFloor = 0;
    const float floorTop = kBinCentre.y() - kBinHalf.y();
    const std::vector<btVector3> positions = table.CoinPositions();
    const std::vector<int> ids = table.CoinColliderIds();
    for (std::size_t k = 0; k < positions.size(); ++k) {
      const btVector3& p = positions[k];
      if (p.y() < -0.5f) {
        if (!table.catchZone()->Saw(ids[k])) {
          ++lost;  // below the tray without ever reaching the catch zone: through the tray
        } else if (p.y() < floorTop - 0.25f) {
          ++offFloor;  // caught, then slid or bounced off the catch floor
        }
        continue;
      }
      ++onTray;
      sum += p.y();
      sum2 += p.y() * p.y();
      stacked += p.y() > 0.15f ? 1 : 0;
    }
    const double mean = onTray > 0 ? sum / onTray : 0;
    state.counters["push_ms"] = 1000.0 * pushSeconds / pushSteps;
    if (pushSteps > kFirstSteps) {
      state.counters["caught20s"] = caughtFirst;
      state.counters["caughtAfter"] = table.catchZone()->enters - caughtFirst;
    }
    state.counters["skipped%"] = tested + reused > 0 ? 100.0 * reused / (tested + reused) : 0;
    state.counters["coins"] = kCoins + dropped;
    state.counters["caught"] = table.catchZone()->enters;
    state.counters["reentries"] = table.catchZone()->reentries;
    state.counters["exits"] = table.catchZone()->exits;
    state.counters["lost"] = lost;
    state.counters["offFloor"] = offFloor;
    state.counters["onTray"] = onTray;
    state.counters["stacked"] = stacked;
    state.counters["meanY"] = mean;
    state.counters["sdY"] = onTray > 0 ? std::sqrt(std::max(0.0, sum2 / onTray - mean * mean)) : 0;
    state.counters["awake"] = table.Awake();
  }
}

// One line of a pair census (LayerTable::Census), per step: the pairs in contact by class, and
// the points after the step of the pairs the rules and the general test answered, with the new
// ones among them.
void PrintCensus(const char* what, const LayerTable::CensusCount& c) {
  const double steps = std::max<long>(1, c.steps);
  std::fprintf(stderr, "  %s:", what);
  for (int k = 0; k < LayerTable::kClasses; ++k) {
    std::fprintf(stderr, " %s=%.1f", LayerTable::kClassNames[k], c.pairs[k] / steps);
  }
  std::fprintf(stderr, " | rule points=%.1f fresh=%.1f | general points=%.1f fresh=%.1f\n",
               c.points[0] / steps, c.fresh[0] / steps, c.points[1] / steps, c.fresh[1] / steps);
}

// The heap over time: 3 s of dropping with the pusher moving, then 20 s with it standing; a
// line a second on stderr (see LayerTable::Heap), the last second's figures as counters.
void RunHeap(benchmark::State& state, const Settings& s) {
  for (auto _ : state) {
    LayerTable table(1000, s);
    double t = 0;
    LayerTable::CensusCount second, standing;
    for (int i = 0; i < 1150; ++i, t += kDt) {
      if (i == 150) table.moving = false;
      const auto census = table.Census();
      table.Step(t);
      const LayerTable::CensusCount c = table.CountAfterStep(census);
      second.Add(c);
      if (i >= 150) standing.Add(c);
      if ((i + 1) % 50 != 0) continue;
      PrintCensus("census", second);
      second = {};
      const LayerTable::HeapState h = table.Heap(i + 1 == 500);
      std::fprintf(
          stderr,
          "t=%5.1f hot=%d movers=%d awake=%4d v50=%.4f spin50=%.3f tip50=%.3f tilted=%.2f E=%.5f "
          "points=%d fresh=%d deep=%.3f deepest=%.4f pairs=%d cc=%d phantom=%d cb=%d\n",
          t + kDt, h.hot, h.movers, h.awake, h.v50, h.spin50, h.tip50, h.tilted, h.energy, h.points,
          h.fresh, h.deep, h.deepest, h.deepPairs, h.deepCoinCoin, h.phantom, h.deepCoinBox);
      state.counters["awake"] = h.awake;
      state.counters["v50"] = h.v50;
      state.counters["tilted"] = h.tilted;
      state.counters["deep"] = h.deep;
    }
    // Per step over the 20 s with the pusher standing.
    PrintCensus("census over the standing 20 s", standing);
    const double steps = static_cast<double>(standing.steps);
    long fallbackPairs = 0;
    for (int k = 1; k < LayerTable::kClasses; ++k) fallbackPairs += standing.pairs[k];
    state.counters["rulePairs"] = standing.pairs[LayerTable::kRules] / steps;
    state.counters["generalPairs"] = fallbackPairs / steps;
    state.counters["ruleFresh"] = standing.fresh[0] / steps;
    state.counters["generalFresh"] = standing.fresh[1] / steps;
    state.counters["rulePoints"] = standing.points[0] / steps;
    state.counters["generalPoints"] = standing.points[1] / steps;
  }
}

// Towers of `height` coins, each `shift` beside the one below, standing for 10 s: the same
// figures as RunHeap every second.
void RunTower(benchmark::State& state, int height, float shift) {
  for (auto _ : state) {
    LayerTable table(0, Settings{});
    table.moving = false;
    for (int tower = 0; tower < 4; ++tower) {
      for (int k = 0; k < height; ++k) {
        table.AddCoin(
            btVector3(-3.0f + 2.0f * static_cast<float>(tower) + shift * static_cast<float>(k),
                      0.05f + 0.1f * static_cast<float>(k), 2.0f));
      }
    }
    double t = 0;
    for (int i = 0; i < 500; ++i, t += kDt) {
      table.Step(t);
      if ((i + 1) % 50 != 0) continue;
      const LayerTable::HeapState h = table.Heap();
      std::fprintf(stderr,
                   "t=%5.1f awake=%d v50=%.4f tip50=%.3f points=%d deep=%.3f deepest=%.4f\n",
                   t + kDt, h.awake, h.v50, h.tip50, h.points, h.deep, h.deepest);
      state.counters["awake"] = h.awake;
      state.counters["v50"] = h.v50;
    }
  }
}

void RegisterAll() {
  for (const int height : {4, 8, 16}) {
    for (const float shift : {0.0f, 0.1f}) {
      benchmark::RegisterBenchmark(
          ("PhysicsTower/" + std::to_string(height) + "/" + std::to_string(shift)).c_str(),
          [=](benchmark::State& st) { RunTower(st, height, shift); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  for (int coins : {500, 1000, 2000}) {
    for (bool moving : {false, true}) {
      const std::string suffix = "/" + std::to_string(coins) + (moving ? "/moving" : "/rest");
      benchmark::RegisterBenchmark(
          ("PhysicsStep/bullet" + suffix).c_str(),
          [=](benchmark::State& st) { RunTable<BulletTable>(st, coins, moving, Settings{}); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(150);
      benchmark::RegisterBenchmark(("PhysicsStep/exact" + suffix).c_str(),
                                   [=](benchmark::State& st) {
                                     RunTable<LayerTable>(st, coins, moving,
                                                          Settings{.tight = false});
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(150);
      benchmark::RegisterBenchmark(
          ("PhysicsStep/layer" + suffix).c_str(),
          [=](benchmark::State& st) { RunTable<LayerTable>(st, coins, moving, Settings{}); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(150);
      benchmark::RegisterBenchmark(
          ("PhysicsStep/bullet-tuned" + suffix).c_str(),
          [=](benchmark::State& st) { RunTable<BulletTable>(st, coins, moving, kTuned); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(150);
      benchmark::RegisterBenchmark(
          ("PhysicsStep/tuned" + suffix).c_str(),
          [=](benchmark::State& st) { RunTable<LayerTable>(st, coins, moving, kTuned); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(150);
    }
  }

  // The step run's heap dropped six ways (the drop seeds of the scripted runs).
  for (int seed = 0; seed < 6; ++seed) {
    benchmark::RegisterBenchmark(("PhysicsRest/seed" + std::to_string(seed)).c_str(),
                                 [=](benchmark::State& st) {
                                   RunTable<LayerTable>(st, 1000, true, Settings{.dropSeed = seed});
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(150);
  }

  struct Variant {
    const char* name;
    Settings s;
  };
  const Variant variants[] = {
      {"baseline", {}},
      {"untight", {.tight = false}},
      {"hull8", {.sides = 8}},
      {"hull12", {.sides = 12}},
      {"margin0.01", {.margin = 0.01f}},
      {"iter4", {.iterations = 4}},
      {"iter6", {.iterations = 6}},
      {"sleep1.5", {.linearSleep = 1.5f, .angularSleep = 2.0f}},
      {"hull8_iter6", {.sides = 8, .iterations = 6}},
      {"hull6_iter4", {.sides = 6, .iterations = 4}},
      {"pool32k", {.contactPool = 32768}},
      {"split1", {.splitThreshold = 1.0f}},
      {"split1_erp0.8", {.splitThreshold = 1.0f, .splitErp = 0.8f}},
      {"hull8_split1_erp0.8", {.sides = 8, .splitThreshold = 1.0f, .splitErp = 0.8f}},
      {"drag0.9", {.drag = 0.9f, .angularDrag = 0.9f}},
      {"box", {.sides = -1}},
      {"box_untight", {.sides = -1, .tight = false}},
      {"box_iter4", {.sides = -1, .iterations = 4}},
      {"box_split1", {.sides = -1, .splitThreshold = 1.0f}},
      {"box_split1_erp0.8", {.sides = -1, .splitThreshold = 1.0f, .splitErp = 0.8f}},
      {"scalar_rows", {.simdRows = false}},
      {"unanchored", {.anchors = false, .sweeps = 0}},
      {"anchors_only", {.sweeps = 0}},
      {"sweeps_only", {.anchors = false}},
      {"settled", {.settled = true}},
      {"split0", {.splitThreshold = 0.0f}},
      {"split0_erp0.8", {.splitThreshold = 0.0f, .splitErp = 0.8f}},
      {"fric2", {.solverModeExtra = SOLVER_USE_2_FRICTION_DIRECTIONS}},
      {"fric2_cache",
       {.solverModeExtra =
            SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING}},
      {"fric2_fixed",
       {.solverModeExtra = SOLVER_USE_2_FRICTION_DIRECTIONS |
                           SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION}},
      {"iter30", {.iterations = 30}},
      {"warm1", {.warmstart = 1.0f}},
      {"roll0.1", {.rolling = 0.1f}},
      {"roll0.3", {.rolling = 0.3f}},
      {"roll0.3_fric2", {.solverModeExtra = SOLVER_USE_2_FRICTION_DIRECTIONS, .rolling = 0.3f}},
      {"rest_baseline", {.rest = true}},
      {"rest_split0", {.splitThreshold = 0.0f, .rest = true}},
      {"rest_split0_erp0.8", {.splitThreshold = 0.0f, .splitErp = 0.8f, .rest = true}},
      {"rest_hull8_split1_erp0.8",
       {.sides = 8, .splitThreshold = 1.0f, .splitErp = 0.8f, .rest = true}},
      {"rest_box_split1_erp0.8",
       {.sides = -1, .splitThreshold = 1.0f, .splitErp = 0.8f, .rest = true}},
  };
  const Variant bulletVariants[] = {
      {"baseline", {}},
      {"hull8_poly", {.sides = 8, .polyhedral = true}},
      {"hull12_poly", {.sides = 12, .polyhedral = true}},
      {"box", {.sides = -1}},
      {"hull8_poly_m0", {.sides = 8, .margin = 0.0f, .polyhedral = true}},
      {"hull8_poly_m0.005", {.sides = 8, .margin = 0.005f, .polyhedral = true}},
      {"hull8_poly_m0.01_iter6",
       {.sides = 8, .margin = 0.01f, .iterations = 6, .polyhedral = true}},
      {"hull8_poly_iter4", {.sides = 8, .iterations = 4, .polyhedral = true}},
      {"cyl_margin0.01_iter4", {.margin = 0.01f, .iterations = 4}},
      {"cyl_deact0.5", {.deactivation = 0.5f}},
      {"hull8_poly_deact0.5", {.sides = 8, .polyhedral = true, .deactivation = 0.5f}},
  };
  for (const Variant& v : bulletVariants) {
    const Settings s = v.s;
    benchmark::RegisterBenchmark(
        (std::string("BulletTuning/") + v.name).c_str(),
        [=](benchmark::State& st) { RunTable<BulletTable>(st, 1000, true, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(150);
  }
  for (const Variant& v : variants) {
    const Settings s = v.s;
    benchmark::RegisterBenchmark((std::string("PhysicsHeap/") + v.name).c_str(),
                                 [=](benchmark::State& st) { RunHeap(st, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(
        (std::string("PhysicsTuning/") + v.name).c_str(),
        [=](benchmark::State& st) { RunTable<LayerTable>(st, 1000, !s.rest, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(150);
  }
  // The scripted run over sixteen heaps: round coins, the square of a round coin's area at the
  // default material, and the tuned coin. Outcomes vary from heap to heap; compare the spreads.
  const Variant settles[] = {
      {"round", {}},
      {"round_standing", {.standAfter = 1000}},
      {"round_unanchored", {.anchors = false, .sweeps = 0}},
      {"round_unanchored_standing", {.anchors = false, .sweeps = 0, .standAfter = 1000}},
      {"round_settled", {.settled = true}},
      {"square", {.sides = -1}},
      {"tuned", kTuned}};
  for (const int pushSteps : {1000, 3000}) {
    const std::string run = pushSteps == 1000 ? "PhysicsSettle/" : "PhysicsSettleLong/";
    for (const Variant& v : settles) {
      for (int seed = 0; seed < 16; ++seed) {
        Settings s = v.s;
        s.dropSeed = seed;
        benchmark::RegisterBenchmark((run + v.name + "/seed" + std::to_string(seed)).c_str(),
                                     [=](benchmark::State& st) { RunSettle(st, s, pushSteps); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
    }
  }
}

const bool kRegistered = (RegisterAll(), true);

}  // namespace
