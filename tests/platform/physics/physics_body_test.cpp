/*
 * Checks how a PhysicsBody answers gravity, pushes, frozen axes, teleports, kinematic moves and
 * sleep, and that the physics objects can be torn down in several orders. Tests place objects
 * through the shared fixture, advance the world with Steps at 0.02 s each, then read the result
 * from the transform or the body. Pushes and moves act in the next step, so motion is checked only
 * after stepping. The teardown test builds its own engine for each order because it destroys that
 * engine as part of the case.
 */
#include "platform/physics/physics_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

namespace engine::testing {
namespace {

using BodyTest = PhysicsTest;

TEST_F(BodyTest, ADynamicBodyFallsAndWritesItsPoseBack) {
  SceneObject& box = MakeDynamicBox("Box", {0, 10, 0}, {1, 1, 1});
  Steps(50);  // 1 s of free fall: 0.5 g t^2 = 4.9 m
  // The tolerance covers stepwise integration: updating velocity before position sums to 9.81 *
  // 0.02 * 0.02 * 1275 = 5.00 m after 50 steps, about 0.1 m more than the exact 4.905 m.
  EXPECT_NEAR(box.transform().position().y, 10.0f - 4.905f, 0.15f);
  EXPECT_NEAR(box.GetComponent<PhysicsBody>()->velocity().y, -9.81f, 0.1f);

  SceneObject& floating = MakeDynamicBox("Floating", {5, 10, 0}, {1, 1, 1});
  floating.GetComponent<PhysicsBody>()->SetUseGravity(false);
  Steps(50);
  // Compared exactly: with no gravity and no push, the pose written back must not drift at all.
  EXPECT_EQ(floating.transform().position(), (Vector3{5, 10, 0}));
}

TEST_F(BodyTest, ForceModesChangeTheVelocityAsDocumented) {
  struct Case {
    ForceMode mode;
    float expected;  // velocity after one 0.02 s step for a push of 10 on a 2 kg body
  };
  // Force gives 10 / 2 * 0.02 = 0.1 and Impulse 10 / 2 = 5. The other two ignore the mass:
  // VelocityChange gives 10 and Acceleration 10 * 0.02 = 0.2.
  const Case cases[] = {{ForceMode::Force, 0.1f},
                        {ForceMode::Impulse, 5.0f},
                        {ForceMode::VelocityChange, 10.0f},
                        {ForceMode::Acceleration, 0.2f}};
  for (const Case& c : cases) {
    SceneObject& box = MakeDynamicBox("Box", {0, 0, 0}, {1, 1, 1}, 2.0f);
    auto* body = box.GetComponent<PhysicsBody>();
    body->SetUseGravity(false);
    // Without drag the velocity stays constant after the push, so the second check would catch
    // only a force that was applied again.
    body->SetDrag(0);
    body->AddForce({10, 0, 0}, c.mode);
    Steps(1);
    EXPECT_NEAR(body->velocity().x, c.expected, 1e-4f) << static_cast<int>(c.mode);
    // A force lasts one step only.
    Steps(1);
    EXPECT_NEAR(body->velocity().x, c.expected, 1e-4f) << static_cast<int>(c.mode);
    // Each case puts its box at the same place, so the old one must be gone from the world before
    // the next is made, or the two would collide.
    engine().Destroy(box);
    Steps(1);
  }
}

TEST_F(BodyTest, AnExplosionPushesAwayWithLinearFalloffInsideItsRadius) {
  // Near sits at half the blast radius of 2 and gets half the push. Far, at distance 3, lies
  // outside and must get exactly nothing.
  SceneObject& near = MakeDynamicBox("Near", {1, 0, 0}, {0.2f, 0.2f, 0.2f});
  SceneObject& far = MakeDynamicBox("Far", {0, 0, 3}, {0.2f, 0.2f, 0.2f});
  for (SceneObject* o : {&near, &far}) o->GetComponent<PhysicsBody>()->SetUseGravity(false);
  for (SceneObject* o : {&near, &far}) {
    o->GetComponent<PhysicsBody>()->AddExplosionForce(10, {0, 0, 0}, 2, 0, ForceMode::Impulse);
  }
  Steps(1);
  const Vector3 v = near.GetComponent<PhysicsBody>()->velocity();
  EXPECT_NEAR(v.x, 5.0f, 1e-3f);  // 10 * (1 - 1/2) / 1 kg
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_EQ(far.GetComponent<PhysicsBody>()->velocity(), Vector3::zero());
}

TEST_F(BodyTest, FrozenAxesDoNotMove) {
  SceneObject& box = MakeDynamicBox("Box", {0, 5, 0}, {1, 1, 1});
  auto* body = box.GetComponent<PhysicsBody>();
  // The frozen y axis cancels gravity and the frozen z rotation swallows the torque below, while
  // movement along z stays free: 3 m/s for 0.2 s gives the expected 0.6.
  body->SetConstraints(kFreezePositionY | kFreezeRotationZ);
  body->AddForce({0, 0, 3}, ForceMode::VelocityChange);
  body->AddTorque({0, 0, 5}, ForceMode::VelocityChange);
  Steps(10);
  EXPECT_FLOAT_EQ(box.transform().position().y, 5.0f);
  EXPECT_NEAR(box.transform().position().z, 0.6f, 0.01f);
  EXPECT_FLOAT_EQ(body->angularVelocity().z, 0.0f);
}

TEST_F(BodyTest, SettingTheTransformTeleportsADynamicBody) {
  SceneObject& box = MakeDynamicBox("Box", {0, 0, 0}, {1, 1, 1});
  auto* body = box.GetComponent<PhysicsBody>();
  body->SetUseGravity(false);
  body->SetVelocity({1, 0, 0});
  Steps(5);
  // The written position replaces the 0.1 m travelled so far. Five more steps at 1 m/s add 0.1 m,
  // hence 10.1 in both the transform and the body.
  box.transform().SetPosition({10, 0, 0});
  Steps(5);
  EXPECT_NEAR(box.transform().position().x, 10.1f, 1e-3f);
  EXPECT_NEAR(body->position().x, 10.1f, 1e-3f);
  EXPECT_NEAR(body->velocity().x, 1.0f, 1e-4f);  // the teleport keeps the velocity
}

TEST_F(BodyTest, AKinematicMoveShovesARestingBody) {
  MakeFloor();
  SceneObject& box = MakeDynamicBox("Box", {0, 0.5f, 0}, {1, 1, 1});
  // The pusher is 4 m deep along z, so the box cannot slip round its side while being shoved.
  SceneObject& pusher = MakeDynamicBox("Pusher", {-2, 0.5f, 0}, {1, 1, 4}, 5.0f);
  auto* arm = pusher.GetComponent<PhysicsBody>();
  arm->SetIsKinematic(true);
  Steps(25);
  ASSERT_NEAR(box.transform().position().x, 0.0f, 0.01f);
  ASSERT_TRUE(box.GetComponent<PhysicsBody>()->IsSleeping() ||
              box.GetComponent<PhysicsBody>()->velocity().magnitude() < 0.01f);

  // 1 m/s along +x for 3 s: the pusher reaches x = 1 and shoves the box ahead of it.
  for (int i = 1; i <= 150; ++i) {
    arm->MovePosition({-2.0f + 0.02f * static_cast<float>(i), 0.5f, 0});
    Steps(1);
    // The transform is at the target at the end of each step.
    ASSERT_NEAR(pusher.transform().position().x, -2.0f + 0.02f * static_cast<float>(i), 1e-5f);
  }
  EXPECT_NEAR(arm->velocity().x, 1.0f, 1e-3f);  // the body moved with the move's velocity
  // The pusher's centre ends at x = 1 and its face at 1.5. Half the box's width more puts the
  // box's centre near 2.0.
  EXPECT_GT(box.transform().position().x, 1.9f);
  EXPECT_NEAR(box.transform().position().y, 0.5f, 0.05f);

  // Standing still, the pusher sleeps and so does the box resting against it...
  Steps(200);
  EXPECT_TRUE(arm->IsSleeping());
  EXPECT_TRUE(box.GetComponent<PhysicsBody>()->IsSleeping());
  // ...until the pusher moves again and shoves it on.
  const float before = box.transform().position().x;
  // The target moves on from 1 to 2, so the box should travel about 1 m; half of that is enough to
  // prove it woke up.
  for (int i = 1; i <= 50; ++i) {
    arm->MovePosition({1.0f + 0.02f * static_cast<float>(i), 0.5f, 0});
    Steps(1);
  }
  EXPECT_FALSE(arm->IsSleeping());
  EXPECT_GT(box.transform().position().x, before + 0.5f);
}

TEST_F(BodyTest, ACoinHeapSettlesAndFallsAsleep) {
  MakeFloor();
  // A tray 4 x 4 with walls.
  MakeStaticBox("WallL", {-2.25f, 0.5f, 0}, {0.5f, 1, 5});
  // Walls centred at 2.25 and 0.5 thick have their inner faces at 2.0, the limit the coins are
  // checked against.
  MakeStaticBox("WallR", {2.25f, 0.5f, 0}, {0.5f, 1, 5});
  MakeStaticBox("WallF", {0, 0.5f, 2.25f}, {5, 1, 0.5f});
  MakeStaticBox("WallB", {0, 0.5f, -2.25f}, {5, 1, 0.5f});
  std::vector<SceneObject*> coins;
  for (int layer = 0; layer < 3; ++layer) {
    for (int i = 0; i < 16; ++i) {
      // Four columns from -1.35 to 1.35 by four rows, in three layers, make 48 coins. Each layer
      // is shifted 0.1 along x so that coins land off-centre on those below.
      const float x = -1.35f + 0.9f * static_cast<float>(i % 4) + 0.1f * static_cast<float>(layer);
      const float z = -1.35f + 0.9f * static_cast<float>(i / 4);
      coins.push_back(&MakeCoin("Coin", {x, 0.3f + 0.4f * static_cast<float>(layer), z}));
    }
  }
  Steps(500);  // 10 s
  int asleep = 0;
  for (SceneObject* c : coins) {
    if (c->GetComponent<PhysicsBody>()->IsSleeping()) ++asleep;
    const Vector3 p = c->transform().position();
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(std::fabs(p.x), 2.0f);
    EXPECT_LT(std::fabs(p.z), 2.0f);
  }
  EXPECT_EQ(asleep, static_cast<int>(coins.size()));
  EXPECT_EQ(world().awakeBodyCount(), 0);

  // A push wakes a coin; Sleep puts it back.
  auto* first = coins.front()->GetComponent<PhysicsBody>();
  first->AddForce({0, 0.01f, 0}, ForceMode::Impulse);
  // The push wakes the coin at the call itself, with no step in between.
  EXPECT_FALSE(first->IsSleeping());
  first->Sleep();
  EXPECT_TRUE(first->IsSleeping());
  first->WakeUp();
  EXPECT_FALSE(first->IsSleeping());
}

TEST_F(BodyTest, CallsBeforeTheBodyIsInTheWorldAreRefusedWithAWarning) {
  std::vector<std::string> warnings;
  engine().log().AddReceiver([&](const std::string& m, const std::string&, LogLevel level) {
    if (level == LogLevel::Warning) warnings.push_back(m);
  });
  SceneObject& box = MakeDynamicBox("Box", {0, 0, 0}, {1, 1, 1});
  auto* body = box.GetComponent<PhysicsBody>();
  // Disabling takes the body out of the world. Both pushes are then refused, but the warning is
  // given once so that a call repeated each frame cannot flood the log.
  body->SetEnabled(false);
  EXPECT_FALSE(body->inWorld());
  body->AddForce({1, 0, 0});
  body->AddForce({1, 0, 0});
  EXPECT_EQ(body->velocity(), Vector3::zero());
  ASSERT_EQ(warnings.size(), 1u);  // logged once
  // An invalid mass is refused with a warning of its own, and the old value of 1 stays.
  body->SetMass(-1);
  EXPECT_FLOAT_EQ(body->mass(), 1.0f);
  EXPECT_EQ(warnings.size(), 2u);
}

// Objects, components and the engine going away in every order leave no Bullet object behind
// pointing at freed memory (ASan checks this in the sanitizer build).
TEST(PhysicsTeardownTest, AnyDestructionOrderIsSafe) {
  enum Order { ObjectsThenEngine, EngineWithLiveObjects, BodyFirst, ColliderFirst, WorldFirst };
  for (Order order :
       {ObjectsThenEngine, EngineWithLiveObjects, BodyFirst, ColliderFirst, WorldFirst}) {
    auto test = std::make_unique<TestEngine>();
    Engine& e = **test;
    SceneObject& floor = e.CreateObject("Floor");
    floor.AddComponent<BoxCollider>().SetSize({10, 1, 10});
    SceneObject& box = e.CreateObject("Box");
    box.transform().SetPosition({0, 1, 0});
    auto& collider = box.AddComponent<BoxCollider>();
    auto& trigger = box.AddComponent<SphereCollider>();
    trigger.SetIsTrigger(true);
    auto& body = box.AddComponent<PhysicsBody>();
    // Stepping first gets every collider and the body into the world, so each case takes apart a
    // running simulation.
    for (int i = 0; i < 20; ++i) e.Step(0.02);
    switch (order) {
      case ObjectsThenEngine:
        e.Destroy(box);
        e.Destroy(floor);
        e.Step(0.02);
        EXPECT_EQ(e.Service<PhysicsWorld>().colliderCount(), 0);
        EXPECT_EQ(e.Service<PhysicsWorld>().bodyCount(), 0);
        break;
      case EngineWithLiveObjects:
        // Nothing is destroyed here; the reset at the end of the loop takes the engine down with
        // its objects still alive.
        break;
      case BodyFirst:
        e.Destroy(body);
        // The counts are read after a step, which gives the destruction time to take effect.
        e.Step(0.02);
        // The colliders stay, now static.
        EXPECT_EQ(e.Service<PhysicsWorld>().colliderCount(), 3);
        EXPECT_EQ(e.Service<PhysicsWorld>().bodyCount(), 0);
        break;
      case ColliderFirst:
        e.Destroy(collider);
        e.Step(0.02);
        // The floor and the trigger remain. The trigger is not among the body's own colliders, so
        // that list is empty.
        EXPECT_EQ(e.Service<PhysicsWorld>().colliderCount(), 2);
        EXPECT_EQ(body.colliders().size(), 0u);
        break;
      case WorldFirst:
        e.SetService<PhysicsWorld>(nullptr);  // drops the world while the objects live
        EXPECT_FALSE(body.inWorld());
        EXPECT_FALSE(collider.inWorld());
        e.Step(0.02);
        break;
    }
    // Further steps would touch anything left pointing at removed parts, before the engine itself
    // goes.
    for (int i = 0; i < 5; ++i) e.Step(0.02);
    test.reset();
  }
}

}  // namespace
}  // namespace engine::testing
