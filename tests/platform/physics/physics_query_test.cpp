/*
 * Casts rays at known shapes and checks which collider answers and at what distance, then checks
 * that colliders and bodies can be built by class name. The query tests share the fixture's engine
 * helpers and mostly cast straight after building a shape, without a step, so a new collider must
 * be visible to queries at once. A collider that is moved afterwards gets a step first. Expected
 * distances follow from the geometry: the distance to the centre less the shape's extent along the
 * ray.
 */
#include <gtest/gtest.h>

#include <optional>

#include "physics_fixture.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_classes.h"

namespace engine::testing {
namespace {

using QueryTest = PhysicsTest;

TEST_F(QueryTest, RaycastHonoursTheLayerMask) {
  SceneObject& nearBox = MakeStaticBox("Near", {0, 0, 5}, {1, 1, 1});
  nearBox.SetLayer(8);
  SceneObject& farBox = MakeStaticBox("Far", {0, 0, 10}, {1, 1, 1});
  farBox.SetLayer(9);
  struct Case {
    int mask;
    float maxDistance;
    SceneObject* expected;
  };
  // A mask has one bit per layer, so 1 << 9 passes through the near box on layer 8 and reaches the
  // far one. -1 has all bits set, 0 has none, and 1 << 0 names a layer that neither box is on.
  const Case cases[] = {
      {-1, 100, &nearBox}, {1 << 8, 100, &nearBox}, {1 << 9, 100, &farBox}, {1 << 0, 100, nullptr},
      {0, 100, nullptr},   {1 << 9, 9.0f, nullptr},  // the far box starts at 9.5
  };
  for (const Case& c : cases) {
    // The direction has length 2 on purpose: distances must still come back in world units, 4.5
    // for the near box and not 2.25.
    const std::optional<RaycastHit> hit =
        world().Raycast({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask);
    ASSERT_EQ(hit.has_value(), c.expected != nullptr) << "mask " << c.mask;
    if (!hit) continue;
    EXPECT_EQ(&hit->collider->sceneObject(), c.expected);
    EXPECT_EQ(hit->transform, &c.expected->transform());
    // These boxes have a collider but no PhysicsBody, so the hit has no body to name.
    EXPECT_EQ(hit->body, nullptr);
    const float face = c.expected->transform().position().z - 0.5f;
    EXPECT_NEAR(hit->distance, face, 1e-3f);
    EXPECT_NEAR(hit->point.z, face, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
  }

  const std::vector<RaycastHit> all = world().RaycastAll({0, 0, 0}, {0, 0, 1}, 100);
  // The hits must come nearest first, although both boxes lie on the same ray.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(&all[0].collider->sceneObject(), &nearBox);
  EXPECT_EQ(&all[1].collider->sceneObject(), &farBox);
  // A zero direction gives no hit, even with boxes in the world.
  EXPECT_FALSE(world().Raycast({0, 0, 0}, {0, 0, 0}).has_value());
}

TEST_F(QueryTest, TriggersAreHitUnlessTheQueryIgnoresThem) {
  SceneObject& zone = MakeStaticBox("Zone", {0, 0, 5}, {1, 1, 1});
  zone.GetComponent<BoxCollider>()->SetIsTrigger(true);
  // The wall behind the zone gives the queries that ignore triggers something to hit, so the
  // results dereferenced below hold a value.
  MakeStaticBox("Wall", {0, 0, 10}, {1, 1, 1});
  const Vector3 o{0, 0, 0}, d{0, 0, 1};
  EXPECT_EQ(world().Raycast(o, d, 100, -1, QueryTriggers::Collide)->transform, &zone.transform());
  EXPECT_NE(world().Raycast(o, d, 100, -1, QueryTriggers::Ignore)->transform, &zone.transform());
  // Changes what a query does when it passes no trigger argument, as the next ray does.
  world().queriesHitTriggers = false;
  EXPECT_NE(world().Raycast(o, d, 100)->transform, &zone.transform());
}

TEST_F(QueryTest, RaysSeeMovedStaticCollidersAfterTheNextStep) {
  SceneObject& box = MakeStaticBox("Box", {0, 0, 5}, {1, 1, 1});
  box.transform().SetPosition({0, 0, 8});
  Steps(1);
  const auto hit = world().Raycast({0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(hit.has_value());
  // The face is at 8 - 0.5 = 7.5. A world still holding the old place would answer 4.5.
  EXPECT_NEAR(hit->distance, 7.5f, 1e-3f);
}

TEST_F(QueryTest, EachShapeIsHitWhereItsSurfaceIs) {
  struct Case {
    const char* name;
    float expectedDistance;  // from a ray at z = -10 towards +z to the shape at the origin
  };
  SceneObject& o = engine().CreateObject("Shapes");
  (void)o;
  // Each value is 10 less the extent towards the ray. The capsule lies across the ray and is met
  // on its side, 10 - 0.5. The coin is met on its rim, 10 - 0.35, where its flat face would give
  // 9.95. The hull's face at z = -1 would give 9.0, and the 0.01 tolerance is fine enough to show
  // the extra 0.04.
  const Case cases[] = {{"box", 9.0f},
                        {"sphere", 9.25f},
                        {"capsule", 9.5f},
                        {"coin", 9.65f},
                        {"hull", 8.96f}};  // a hull grows by the margin
  for (const Case& c : cases) {
    SceneObject& s = engine().CreateObject(c.name);
    // Copied to a std::string so that == compares the text and not the pointers.
    const std::string name = c.name;
    if (name == "box") s.AddComponent<BoxCollider>().SetSize({2, 2, 2});
    if (name == "sphere") s.AddComponent<SphereCollider>().SetRadius(0.75f);
    if (name == "capsule") {
      auto& cap = s.AddComponent<CapsuleCollider>();
      cap.SetRadius(0.5f);
      cap.SetHeight(3.0f);
      cap.SetDirection(0);
    }
    if (name == "coin") {
      auto& coin = s.AddComponent<CoinCollider>();
      coin.SetRadius(0.35f);
      coin.SetHeight(0.1f);
    }
    if (name == "hull") {
      s.AddComponent<MeshCollider>().SetPoints(
          {{-1, -1, -1}, {1, -1, -1}, {0, 1, -1}, {0, 0, 1}, {-1, -1, 1}, {1, -1, 1}});
    }
    const auto hit = world().Raycast({0, 0, -10}, {0, 0, 1}, 20);
    ASSERT_TRUE(hit.has_value()) << c.name;
    EXPECT_NEAR(hit->distance, c.expectedDistance, 0.01f) << c.name;
    // The shapes take turns at the origin, so the old one has to be gone before the next ray. A
    // box left behind would answer 9.0 where the coin expects 9.65.
    engine().Destroy(s);
    Steps(1);
  }
}

TEST_F(QueryTest, AHitOnABodyWithSeveralCollidersNamesTheColliderHit) {
  SceneObject& o = engine().CreateObject("Dumbbell");
  auto& left = o.AddComponent<SphereCollider>();
  left.SetCenter({-2, 0, 0});
  auto& right = o.AddComponent<SphereCollider>();
  right.SetCenter({2, 0, 0});
  auto& body = o.AddComponent<PhysicsBody>();
  body.SetUseGravity(false);
  // The body is added last and must still take in both colliders that were there before it.
  EXPECT_EQ(body.colliders().size(), 2u);
  // Each ray drops from y = 5 onto one sphere. The 4.5 below means a surface 0.5 above the centre,
  // which is the radius of a sphere left at its default.
  for (auto [x, expected] : {std::pair{-2.0f, &left}, std::pair{2.0f, &right}}) {
    const auto hit = world().Raycast({x, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, expected);
    EXPECT_EQ(hit->body, &body);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
  }
}

TEST_F(QueryTest, AMeshColliderWithTooFewPointsStaysOut) {
  SceneObject& o = engine().CreateObject("Flat");
  auto& mesh = o.AddComponent<MeshCollider>();
  // Three points span no volume, so the collider stays out of the world. Setting a fourth point
  // off their plane brings the same component in, with no need to add it again.
  mesh.SetPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  EXPECT_FALSE(mesh.inWorld());
  mesh.SetPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  EXPECT_TRUE(mesh.inWorld());
  // The ray comes down inside the triangle's outline and meets the slanted face x + y + z = 1 near
  // z = 0.6.
  EXPECT_TRUE(world().Raycast({0.2f, 0.2f, 5}, {0, 0, -1}).has_value());
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

TEST(PhysicsClassesTest, ScenesCanBuildCollidersAndBodiesByName) {
  TestEngine test;
  RegisterPhysicsClasses(test->classes());
  RegisterPhysicsClasses(test->classes());  // a second call changes nothing
  SceneObject& o = test->CreateObject("Coin");
  Component* collider = o.AddComponent("CoinCollider");
  Component* body = o.AddComponent("PhysicsBody");
  ASSERT_NE(collider, nullptr);
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(o.AddComponent("Collider"), nullptr);  // abstract
  const ClassInfo* coinInfo = collider->classInfo();
  ASSERT_NE(coinInfo, nullptr);
  // Fields are set by name through the class info, on a plain Component reference. The typed
  // getters below then show that the values reached the real collider and body, with doubles
  // turned into floats.
  coinInfo->FindField("radius")->set(*collider, Value(0.25));
  coinInfo->FindField("isTrigger")->set(*collider, Value(true));
  body->classInfo()->FindField("mass")->set(*body, Value(0.5));
  body->classInfo()->FindField("isKinematic")->set(*body, Value(true));
  auto* coin = dynamic_cast<CoinCollider*>(collider);
  auto* physicsBody = dynamic_cast<PhysicsBody*>(body);
  EXPECT_FLOAT_EQ(coin->radius(), 0.25f);
  EXPECT_TRUE(coin->isTrigger());
  EXPECT_FLOAT_EQ(physicsBody->mass(), 0.5f);
  EXPECT_TRUE(physicsBody->isKinematic());
  EXPECT_TRUE(coin->inWorld());
  // The collider was added before the body, so the body must find it and attach it.
  EXPECT_EQ(coin->attachedBody(), physicsBody);
}

}  // namespace
}  // namespace engine::testing
