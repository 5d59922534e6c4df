// The physics step of the pusher table: coins on a tray with walls and a kinematic pusher
// bar moving z = -6 + 2 sin(2t), through the engine's physics layer and, in the same run, through
// a plain Bullet world with the same bodies and Bullet's stock settings. One benchmark
// iteration is one 0.02 s step. Counters: awake bodies, coins stacked on others (centre above
// 0.15), coins lost (below the tray) and Bullet's manifolds at the end.
//
//   PhysicsStep/<impl>/<coins>/<moving>      layer vs plain Bullet, at rest and with the pusher
//   PhysicsTuning/<variant>                  the layer at 1,000 coins with settings to try
//
// Run a release build: cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPUSHER_BUILD_TESTS=OFF.

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/coin_collider.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"

namespace {

constexpr float kDt = 0.02f;
constexpr float kCoinRadius = 0.35f, kCoinHeight = 0.1f, kCoinMass = 0.01f;
constexpr float kCcdThreshold = 0.05f, kCcdRadius = 0.04f;

struct Settings {
  int sides = 0;             // 0: Bullet's cylinder; n: an n-sided prism hull
  float margin = -1.0f;      // negative: Bullet's default
  int iterations = 10;       // solver iterations
  float linearSleep = 0.8f;  // sleeping thresholds
  float angularSleep = 1.0f;
  float layerSpacing = 0.3f;  // vertical spacing of the drop layers
  int contactPool = 0;        // physics.contactPoolSize; 0: Bullet's default 4096
  bool polyhedral = false;    // hull coins with polyhedral contact clipping (plain Bullet only)
  float deactivation = 2.0f;  // gDeactivationTime (plain Bullet only; restored afterwards)
};

float PusherZ(double t) {
  return static_cast<float>(-6.0 + 2.0 * std::sin(2.0 * t));
}

// Where coin i starts: layers of 100 on a 0.9 grid, from 0.3 m up, in front of the pusher.
btVector3 CoinStart(int i, const Settings& s) {
  const int layer = i / 100, k = i % 100;
  const float x =
      -4.05f + 0.9f * static_cast<float>(k % 10) + 0.05f * static_cast<float>(layer % 3);
  const float z = -2.5f + 0.9f * static_cast<float>(k / 10) + 0.05f * static_cast<float>(layer % 2);
  return {x, 0.3f + s.layerSpacing * static_cast<float>(layer), z};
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

// The same table made of scene objects and the physics layer's components.
class LayerTable : public Table {
 public:
  LayerTable(int coins, const Settings& s) {
    engine_ = std::make_unique<engine::Engine>();
    if (s.contactPool > 0) {
      nlohmann::json root;
      root["physics"]["contactPoolSize"] = s.contactPool;
      engine_->SetService(
          std::make_shared<engine::Settings>(engine::Settings::FromJson(root, "bench")));
    }
    engine::PhysicsWorld& world = engine_->Service<engine::PhysicsWorld>();
    world.SetSolverIterations(s.iterations);
    for (const Box& b : kTray) {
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
    for (int i = 0; i < coins; ++i) {
      engine::SceneObject& c = engine_->CreateObject("Coin");
      const btVector3 at = CoinStart(i, s);
      c.transform().SetPosition({at.x(), at.y(), at.z()});
      auto& shape = c.AddComponent<engine::CoinCollider>();
      shape.SetRadius(kCoinRadius);
      shape.SetHeight(kCoinHeight);
      shape.SetSides(s.sides);
      if (s.margin >= 0) shape.SetMargin(s.margin);
      auto& body = c.AddComponent<engine::PhysicsBody>();
      body.SetMass(kCoinMass);
      body.SetCcdMotionThreshold(kCcdThreshold);
      body.SetCcdSweptSphereRadius(kCcdRadius);
      body.SetLinearSleepThreshold(s.linearSleep);
      body.SetAngularSleepThreshold(s.angularSleep);
      coins_.push_back(&c);
    }
  }
  void Step(double t) override {
    if (moving) pusher_->MovePosition({0, 0.4f, PusherZ(t)});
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
  double LayerSeconds() const override {
    const auto& t = engine_->Service<engine::PhysicsWorld>().lastStepTimings();
    return t.syncIn + t.syncOut + t.events;
  }
  double SimulateSeconds() const override {
    return engine_->Service<engine::PhysicsWorld>().lastStepTimings().simulate;
  }
  bool moving = true;

 private:
  std::unique_ptr<engine::Engine> engine_;
  engine::PhysicsBody* pusher_ = nullptr;
  std::vector<engine::SceneObject*> coins_;
};

template <class T>
void RunTable(benchmark::State& state, int coins, bool moving, const Settings& s) {
  T table(coins, s);
  // Drop and settle for 3 s with the pusher moving, then measure at rest or moving.
  double t = 0;
  for (int i = 0; i < 150; ++i, t += kDt) table.Step(t);
  table.moving = moving;
  double layer = 0, simulate = 0;
  for (auto _ : state) {
    table.Step(t);
    t += kDt;
    layer += table.LayerSeconds();
    simulate += table.SimulateSeconds();
  }
  // The layer's own share of the physics step, next to Bullet's (0 for plain Bullet).
  if (simulate > 0) state.counters["layer%"] = 100.0 * layer / simulate;
  const std::vector<float> heights = table.CoinHeights();
  int stacked = 0, lost = 0;
  for (float y : heights) {
    stacked += y > 0.15f ? 1 : 0;
    lost += y < -0.5f ? 1 : 0;
  }
  state.counters["awake"] = table.Awake();
  state.counters["stacked"] = stacked;
  state.counters["lost"] = lost;
  state.counters["manifolds"] = table.Manifolds();
}

void RegisterAll() {
  for (int coins : {500, 1000, 2000}) {
    for (bool moving : {false, true}) {
      const std::string suffix = "/" + std::to_string(coins) + (moving ? "/moving" : "/rest");
      benchmark::RegisterBenchmark(
          ("PhysicsStep/bullet" + suffix).c_str(),
          [=](benchmark::State& st) { RunTable<BulletTable>(st, coins, moving, Settings{}); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(150);
      benchmark::RegisterBenchmark(
          ("PhysicsStep/layer" + suffix).c_str(),
          [=](benchmark::State& st) { RunTable<LayerTable>(st, coins, moving, Settings{}); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(150);
    }
  }

  struct Variant {
    const char* name;
    Settings s;
  };
  const Variant variants[] = {
      {"baseline", {}},
      {"hull8", {.sides = 8}},
      {"hull12", {.sides = 12}},
      {"margin0.01", {.margin = 0.01f}},
      {"margin0.02", {.margin = 0.02f}},
      {"iter4", {.iterations = 4}},
      {"iter6", {.iterations = 6}},
      {"sleep1.5", {.linearSleep = 1.5f, .angularSleep = 2.0f}},
      {"hull8_iter6", {.sides = 8, .iterations = 6}},
      {"hull8_iter4_sleep1.5",
       {.sides = 8, .iterations = 4, .linearSleep = 1.5f, .angularSleep = 2.0f}},
      {"hull6_iter4", {.sides = 6, .iterations = 4}},
      {"pool32k", {.contactPool = 32768}},
      {"hull8_iter4_pool32k", {.sides = 8, .iterations = 4, .contactPool = 32768}},
  };
  const Variant bulletVariants[] = {
      {"baseline", {}},
      {"hull8_poly", {.sides = 8, .polyhedral = true}},
      {"hull12_poly", {.sides = 12, .polyhedral = true}},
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
    benchmark::RegisterBenchmark(
        (std::string("PhysicsTuning/") + v.name).c_str(),
        [=](benchmark::State& st) { RunTable<LayerTable>(st, 1000, true, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(150);
  }
}

const bool kRegistered = (RegisterAll(), true);

}  // namespace
