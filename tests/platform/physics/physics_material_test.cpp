#include <gtest/gtest.h>

#include <algorithm>

#include "physics_fixture.h"
#include "platform/physics/physic_material.h"

namespace engine::testing {
namespace {

using Mode = PhysicMaterialCombine;

struct CombineCase {
  float a;
  Mode modeA;
  float b;
  Mode modeB;
  float expected;
};

TEST(PhysicMaterialTest, CombinesUnderTheWinningMode) {
  const CombineCase cases[] = {
      {0.2f, Mode::Average, 0.8f, Mode::Average, 0.5f},
      {0.2f, Mode::Multiply, 0.8f, Mode::Multiply, 0.16f},
      {0.2f, Mode::Minimum, 0.8f, Mode::Minimum, 0.2f},
      {0.2f, Mode::Maximum, 0.8f, Mode::Maximum, 0.8f},
      // Priority: Average < Minimum < Multiply < Maximum, whichever side asks.
      {0.2f, Mode::Average, 0.8f, Mode::Minimum, 0.2f},
      {0.2f, Mode::Multiply, 0.8f, Mode::Minimum, 0.16f},
      {0.2f, Mode::Multiply, 0.8f, Mode::Maximum, 0.8f},
      {0.2f, Mode::Maximum, 0.8f, Mode::Average, 0.8f},
  };
  for (const CombineCase& c : cases) {
    EXPECT_FLOAT_EQ(PhysicMaterial::Combine(c.a, c.modeA, c.b, c.modeB), c.expected)
        << static_cast<int>(c.modeA) << " with " << static_cast<int>(c.modeB);
    EXPECT_FLOAT_EQ(PhysicMaterial::Combine(c.b, c.modeB, c.a, c.modeA), c.expected);
  }
}

class MaterialContactTest : public PhysicsTest {
 protected:
  std::shared_ptr<PhysicMaterial> Material(float friction, float bounce, Mode friction_mode,
                                           Mode bounce_mode = Mode::Average) {
    auto m = std::make_shared<PhysicMaterial>();
    m->staticFriction = m->dynamicFriction = friction;
    m->bounciness = bounce;
    m->frictionCombine = friction_mode;
    m->bounceCombine = bounce_mode;
    return m;
  }
};

// A box shoved along the floor at 3 m/s stops after v^2 / (2 mu g): the combine mode decides mu.
TEST_F(MaterialContactTest, FrictionCombineModeDecidesHowFarABoxSlides) {
  struct Case {
    Mode floorMode;
    Mode boxMode;
    float mu;
  };
  const Case cases[] = {
      {Mode::Average, Mode::Average, 0.5f}, {Mode::Multiply, Mode::Multiply, 0.16f},
      {Mode::Minimum, Mode::Minimum, 0.2f}, {Mode::Maximum, Mode::Maximum, 0.8f},
      {Mode::Maximum, Mode::Average, 0.8f},  // the floor's mode wins
  };
  SceneObject& floor = MakeFloor();
  std::vector<float> slid;
  for (const Case& c : cases) {
    floor.GetComponent<BoxCollider>()->sharedMaterial = Material(0.2f, 0, c.floorMode);
    SceneObject& box = MakeDynamicBox("Box", {0, 0.5f, 0}, {1, 1, 1});
    box.GetComponent<BoxCollider>()->sharedMaterial = Material(0.8f, 0, c.boxMode);
    auto* body = box.GetComponent<PhysicsBody>();
    body->SetVelocity({3, 0, 0});
    Steps(150);
    const float distance = box.transform().position().x;
    const float expected = 9.0f / (2.0f * c.mu * 9.81f);
    EXPECT_NEAR(distance, expected, 0.15f * expected) << "mu " << c.mu;
    EXPECT_LT(body->velocity().magnitude(), 0.01f);
    slid.push_back(distance);
    engine().Destroy(box);
    Steps(1);
  }
  // Multiply < Minimum < Average < Maximum in friction, so the opposite in distance.
  EXPECT_GT(slid[1], slid[2]);
  EXPECT_GT(slid[2], slid[0]);
  EXPECT_GT(slid[0], slid[3]);
}

TEST_F(MaterialContactTest, StaticFrictionHoldsABodyThatDynamicFrictionWouldLetSlide) {
  // A 20 degree slope: tan(20) = 0.36, so a resting box stays with static friction 0.6 and
  // slides with dynamic friction 0.1.
  SceneObject& slope = MakeStaticBox("Slope", {0, 0, 0}, {20, 1, 20});
  slope.transform().SetRotation(Quaternion::Euler(0, 0, 20));
  auto grip = std::make_shared<PhysicMaterial>();
  grip->staticFriction = 0.6f;
  grip->dynamicFriction = 0.1f;
  slope.GetComponent<BoxCollider>()->sharedMaterial = grip;
  const Vector3 up = slope.transform().up();
  SceneObject& box = MakeDynamicBox("Box", up * 1.0f, {1, 1, 1});
  box.transform().SetRotation(slope.transform().rotation());
  box.GetComponent<BoxCollider>()->sharedMaterial = grip;
  Steps(100);
  const Vector3 rest = box.transform().position();
  EXPECT_LT(Vector3::Distance(rest, up * 1.0f), 0.1f);

  // Once it is moving, the low dynamic friction lets it run down the slope.
  box.GetComponent<PhysicsBody>()->SetVelocity(slope.transform().right() * -1.0f);
  Steps(50);
  EXPECT_GT(Vector3::Distance(box.transform().position(), rest), 1.5f);
}

// A ball dropped from 2 m rebounds to about e^2 * 2 m.
TEST_F(MaterialContactTest, BouncinessSetsTheReboundHeight) {
  struct Case {
    float bounce;
    float minPeak;
    float maxPeak;
  };
  const Case cases[] = {{0.0f, 0.0f, 0.05f}, {0.5f, 0.3f, 0.8f}, {1.0f, 1.5f, 2.2f}};
  SceneObject& floor = MakeFloor();
  for (const Case& c : cases) {
    floor.GetComponent<BoxCollider>()->sharedMaterial =
        Material(0.5f, c.bounce, Mode::Average, Mode::Maximum);
    SceneObject& ball = MakeSphere("Ball", {0, 2.25f, 0}, 0.25f);
    ball.GetComponent<SphereCollider>()->sharedMaterial = Material(0.5f, 0.0f, Mode::Average);
    // Fall until the velocity turns (the impact), then take the highest point until it falls.
    auto* body = ball.GetComponent<PhysicsBody>();
    float peak = 0.0f;
    bool bounced = false;
    for (int i = 0; i < 200; ++i) {
      Steps(1);
      const float v = body->velocity().y;
      if (!bounced) {
        bounced = v >= 0.0f && ball.transform().position().y < 0.5f;
        continue;
      }
      peak = std::max(peak, ball.transform().position().y - 0.25f);
      if (v < 0.0f) break;
    }
    EXPECT_TRUE(bounced);
    EXPECT_GE(peak, c.minPeak) << "bounciness " << c.bounce;
    EXPECT_LE(peak, c.maxPeak) << "bounciness " << c.bounce;
    engine().Destroy(ball);
    Steps(1);
  }
}

}  // namespace
// A collider's own material is a copy that only it uses: changing it leaves the colliders that
// shared the asset alone, and it is made once, until the collider is given another material.
TEST_F(MaterialContactTest, OwnMaterialIsACopyThatOnlyThatColliderUses) {
  auto shared = Material(0.4f, 0.1f, Mode::Minimum);
  Collider& a = *MakeStaticBox("A", {0, 0, 0}, {1, 1, 1}).GetComponent<Collider>();
  Collider& b = *MakeStaticBox("B", {3, 0, 0}, {1, 1, 1}).GetComponent<Collider>();
  a.sharedMaterial = b.sharedMaterial = shared;

  const std::shared_ptr<PhysicMaterial> own = a.OwnMaterial();
  ASSERT_NE(own, shared);
  EXPECT_EQ(a.sharedMaterial, own);
  EXPECT_EQ(a.OwnMaterial(), own);  // made once
  EXPECT_FLOAT_EQ(own->staticFriction, 0.4f);
  EXPECT_EQ(own->frictionCombine, Mode::Minimum);
  own->staticFriction = 0.9f;
  EXPECT_FLOAT_EQ(b.material().staticFriction, 0.4f);
  EXPECT_EQ(b.sharedMaterial, shared);

  // Given another material, the collider makes a new copy of that one.
  a.sharedMaterial = Material(0.2f, 0.0f, Mode::Average);
  const std::shared_ptr<PhysicMaterial> second = a.OwnMaterial();
  EXPECT_NE(second, own);
  EXPECT_FLOAT_EQ(second->staticFriction, 0.2f);
  // Without a material the copy is of the default one.
  Collider& c = *MakeStaticBox("C", {6, 0, 0}, {1, 1, 1}).GetComponent<Collider>();
  EXPECT_FLOAT_EQ(c.OwnMaterial()->staticFriction, PhysicMaterial::Default().staticFriction);
}

}  // namespace engine::testing
