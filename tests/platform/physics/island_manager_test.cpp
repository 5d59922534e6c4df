// Who joins whose island: a coin that has settled wakes a sleeping neighbour only when it runs
// into it fast, a live one whenever it moves against it, and an awake body resting on a
// sleeping one is held by it whichever of the two the pair's manifold names first.

#include "platform/physics/island_manager.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/physics/contact_solver.h"
#include "platform/physics/physics_world_internal.h"

namespace engine::physics_detail {
namespace {

class BallWorld {
 public:
  explicit BallWorld(const btVector3& gravity) {
    world_.setGravity(gravity);
    world_.islands().SetSettledSleep(true);
    solver_.SetWakePushed(true);
  }
  ~BallWorld() {
    for (auto& b : bodies_) world_.removeRigidBody(b.get());
  }
  BallWorld(const BallWorld&) = delete;
  BallWorld& operator=(const BallWorld&) = delete;

  btRigidBody& Add(const btVector3& at, btScalar mass = 1) {
    btVector3 inertia;
    ball_.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &ball_, inertia);
    info.m_startWorldTransform.setOrigin(at);
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    world_.addRigidBody(bodies_.back().get());
    return *bodies_.back();
  }
  void Step() { world_.stepSimulation(btScalar(0.02), 0, btScalar(0.02)); }

 private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  ContactSolver solver_{false};
  DynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  btSphereShape ball_{btScalar(0.5)};
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

TEST(IslandManagerTest, ASettledBodyWakesASleepingOneOnlyWhenItRunsIntoItFast) {
  struct Case {
    btScalar settledSpeed;
    bool wakes;
  };
  constexpr btScalar kWake = IslandManager::kWakeSpeed;
  for (const Case& c : {Case{kWake / 2, false}, Case{kWake * 3, true}}) {
    BallWorld world({0, 0, 0});
    // A live ball moving against a settled one, which touches a sleeping one: all in a row,
    // moving across it.
    btRigidBody& live = world.Add({0, 0, 0});
    btRigidBody& settled = world.Add({0.999f, 0, 0});
    btRigidBody& sleeping = world.Add({1.998f, 0, 0});
    live.setLinearVelocity({0, 0, 2 * IslandManager::kRestSpeed});
    settled.setLinearVelocity({0, 0, c.settledSpeed});
    settled.forceActivationState(WANTS_DEACTIVATION);
    sleeping.forceActivationState(ISLAND_SLEEPING);
    world.Step();
    EXPECT_EQ(sleeping.getActivationState() != ISLAND_SLEEPING, c.wakes)
        << "settled ball at " << c.settledSpeed << " m/s";
    EXPECT_TRUE(live.isActive());
  }
  BallWorld world({0, 0, 0});
  btRigidBody& live = world.Add({0, 0, 0});
  btRigidBody& sleeping = world.Add({0.999f, 0, 0});
  live.setLinearVelocity({0, 0, 2 * IslandManager::kRestSpeed});
  sleeping.forceActivationState(ISLAND_SLEEPING);
  world.Step();
  EXPECT_NE(sleeping.getActivationState(), ISLAND_SLEEPING) << "a live ball wakes what it moves";
}

TEST(IslandManagerTest, AnAwakeBodyRestsOnASleepingOneWhicheverComesFirst) {
  for (const bool sleeperFirst : {true, false}) {
    BallWorld world({0, -9.81f, 0});
    btRigidBody* sleeping = nullptr;
    btRigidBody* awake = nullptr;
    if (sleeperFirst) sleeping = &world.Add({0, 0, 0});
    awake = &world.Add({0, 0.999f, 0});  // just touching
    if (!sleeperFirst) sleeping = &world.Add({0, 0, 0});
    sleeping->forceActivationState(ISLAND_SLEEPING);
    awake->forceActivationState(DISABLE_DEACTIVATION);  // awake, but not moving
    for (int i = 0; i < 50; ++i) world.Step();
    EXPECT_EQ(sleeping->getActivationState(), ISLAND_SLEEPING) << "sleeper first " << sleeperFirst;
    EXPECT_NEAR(sleeping->getWorldTransform().getOrigin().y(), 0.0f, 1e-6f);
    EXPECT_GT(awake->getWorldTransform().getOrigin().y(), 0.99f)
        << "sleeper first " << sleeperFirst;
  }
}

// A sleeping body is a fixed one to the solver; a push across gravity that would have given it
// more than the solver's wake speed wakes it for the next step, a weaker one leaves it asleep.
TEST(IslandManagerTest, ASleepingBodyPushedHardAcrossGravityWakes) {
  for (const btScalar mass : {btScalar(1), btScalar(20)}) {
    BallWorld world({0, -9.81f, 0});
    btRigidBody& sleeping = world.Add({0, 0, 0});
    btRigidBody& pushing = world.Add({-0.999f, 0, 0}, mass);
    sleeping.forceActivationState(ISLAND_SLEEPING);
    pushing.forceActivationState(DISABLE_DEACTIVATION);
    // Slower than the island's rest speed: it does not join the sleeping ball's island.
    const btScalar speed = IslandManager::kRestSpeed * btScalar(0.8);
    pushing.setLinearVelocity({speed, 0, 0});
    world.Step();
    const bool hard = mass * speed > ContactSolver::kWakeSpeed;  // the sleeper's mass is 1
    EXPECT_EQ(sleeping.getActivationState() != ISLAND_SLEEPING, hard) << "mass " << mass;
  }
}

}  // namespace
}  // namespace engine::physics_detail
