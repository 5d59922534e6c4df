#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/core/settings.h"
#include "platform/physics/physic_material.h"

namespace engine::testing {
namespace {

// Wraps the JSON under the "physics" key and puts it in as the engine's Settings service. Callers
// do this before their first use of the PhysicsWorld, so the world they test has these values.
// Malformed JSON throws from the parse and fails the test.
void UseSettings(TestEngine& test, const char* physicsJson) {
  nlohmann::json root;
  root["physics"] = nlohmann::json::parse(physicsJson);
  test->SetService(std::make_shared<Settings>(Settings::FromJson(root, "settings.json")));
}

TEST(PhysicsSettingsTest, TheWorldReadsItsHeapSettingsAndRefusesBadValues) {
  struct Case {
    const char* json;
    bool tight;
    float threshold, erp;
    int warnings;
    bool anchors = true;
    int sweeps = PhysicsWorld::kDefaultContactSweeps;
  };
  const Case cases[] = {
      {"{}", true, 0.04f, 0.2f, 0},
      {R"({"tightPairBounds": false, "splitImpulseThreshold": 1.0, "splitImpulseErp": 0.8})", false,
       1.0f, 0.8f, 0},
      {R"({"splitImpulseThreshold": 0, "splitImpulseErp": 1})", true, 0.0f, 1.0f, 0},
      {R"({"splitImpulseThreshold": -0.5, "splitImpulseErp": 0})", true, 0.04f, 0.2f, 2},
      {R"({"splitImpulseErp": 1.5})", true, 0.04f, 0.2f, 1},
      {R"({"frictionAnchors": false, "contactSweeps": 0})", true, 0.04f, 0.2f, 0, false, 0},
      {R"({"contactSweeps": 200})", true, 0.04f, 0.2f, 0, true, 200},
      {R"({"contactSweeps": -1})", true, 0.04f, 0.2f, 1},
      {R"({"contactSweeps": 201})", true, 0.04f, 0.2f, 1},
  };
  for (const Case& c : cases) {
    TestEngine test;
    int warnings = 0;
    test->log().AddReceiver([&](const std::string&, const std::string&, LogLevel level) {
      if (level == LogLevel::Warning) ++warnings;
    });
    UseSettings(test, c.json);
    PhysicsWorld& world = test->Service<PhysicsWorld>();
    EXPECT_EQ(world.tightPairBounds, c.tight) << c.json;
    EXPECT_FLOAT_EQ(world.splitImpulseThreshold(), c.threshold) << c.json;
    EXPECT_FLOAT_EQ(world.splitImpulseErp(), c.erp) << c.json;
    EXPECT_EQ(world.frictionAnchors(), c.anchors) << c.json;
    EXPECT_EQ(world.contactSweeps(), c.sweeps) << c.json;
    EXPECT_EQ(warnings, c.warnings) << c.json;
  }
}

// Bullet corrects a penetration shallower than the split impulse threshold through the
// bodies' velocities, and a deeper one by moving them without velocity.
TEST(PhysicsSettingsTest, PenetrationsShallowerThanTheSplitThresholdGoThroughTheVelocities) {
  struct Case {
    const char* json;
    bool gainsSpeed;
  };
  const Case cases[] = {
      {R"({"splitImpulseThreshold": 0.04})", true},
      {R"({"splitImpulseThreshold": 0.01})", false},
  };
  for (const Case& c : cases) {
    TestEngine test;
    UseSettings(test, c.json);
    SceneObject& floor = test->CreateObject("Floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>().SetSize({4, 1, 4});
    SceneObject& box = test->CreateObject("Box");
    box.transform().SetPosition({0, 0.08f, 0});  // 2 cm into the floor
    box.AddComponent<BoxCollider>().SetSize({0.5f, 0.2f, 0.5f});
    auto& body = box.AddComponent<PhysicsBody>();
    body.SetUseGravity(false);
    test->Step(0.02);
    test->Step(0.02);
    const float up = body.velocity().y;
    if (c.gainsSpeed) {
      EXPECT_GT(up, 0.05f) << c.json;
    } else {
      EXPECT_LT(std::fabs(up), 0.01f) << c.json;
      EXPECT_GT(box.transform().position().y, 0.081f) << c.json;  // pushed out all the same
    }
  }
}

// The tuned coin for big heaps: a flat square 0.58 across and 0.1 thick, friction 0.9, with the
// table's CCD settings.
SceneObject& MakeSquareCoin(Engine& engine, Vector3 position) {
  auto material = std::make_shared<PhysicMaterial>();
  material->staticFriction = material->dynamicFriction = 0.9f;
  SceneObject& o = engine.CreateObject("Coin");
  o.transform().SetPosition(position);
  auto& box = o.AddComponent<BoxCollider>();
  box.SetSize({0.58f, 0.1f, 0.58f});
  box.sharedMaterial = material;
  auto& b = o.AddComponent<PhysicsBody>();
  b.SetMass(0.01f);
  // A move of 0.05 in one 0.02 s step is 2.5 m/s, and 0.05 is also half the coin's thickness. The
  // 0.04 swept sphere fits inside that half thickness.
  b.SetCcdMotionThreshold(0.05f);
  b.SetCcdSweptSphereRadius(0.04f);
  return o;
}

// No PhysicsBody is added, so the box stays put as floor, wall or obstacle.
SceneObject& MakeBox(Engine& engine, Vector3 position, Vector3 size) {
  SceneObject& o = engine.CreateObject("Box");
  o.transform().SetPosition(position);
  o.AddComponent<BoxCollider>().SetSize(size);
  return o;
}

// Five coins start 0.01 apart, at y = 0.06, 0.17 and so on up to 0.50, each 0.02 further along x,
// and drop into a leaning column. Index 0 of both arrays holds the run without tight bounds, index
// 1 the run with them.
TEST(TightPairBoundsTest, AColumnOfCoinsSkipsFarPairsAndRestsWhereItDoesWithout) {
  std::vector<float> heights[2];
  int skipped[2] = {0, 0};
  for (int tight = 0; tight < 2; ++tight) {
    TestEngine test;
    UseSettings(test, tight ? R"({"tightPairBounds": true})" : R"({"tightPairBounds": false})");
    MakeBox(*test, {0, -0.5f, 0}, {10, 1, 10});
    std::vector<SceneObject*> coins;
    for (int i = 0; i < 5; ++i) {
      coins.push_back(&MakeSquareCoin(
          *test, {0.02f * static_cast<float>(i), 0.06f + 0.11f * static_cast<float>(i), 0}));
    }
    for (int s = 0; s < 100; ++s) {
      test->Step(0.02);
      skipped[tight] += test->Service<PhysicsWorld>().skippedPairCount();
    }
    for (SceneObject* c : coins) heights[tight].push_back(c->transform().position().y);
  }
  // Coins two and more layers apart are within the broadphase's grown boxes, not their own.
  EXPECT_EQ(skipped[0], 0);
  EXPECT_GT(skipped[1], 0);
  for (std::size_t i = 0; i < heights[0].size(); ++i) {
    // Coin i should rest at 0.05 + 0.1 * i, so the fifth lies near 0.45. The next check is four
    // times stricter, because the two modes must agree with each other more closely than with the
    // ideal stack.
    EXPECT_NEAR(heights[1][i], 0.05f + 0.1f * static_cast<float>(i), 0.02f) << i;
    EXPECT_NEAR(heights[1][i], heights[0][i], 0.005f) << i;
  }
}

TEST(TightPairBoundsTest, ABodyLiftedOffTheFloorLosesItsContactPoints) {
  for (const bool tight : {false, true}) {
    TestEngine test;
    UseSettings(test, tight ? R"({"tightPairBounds": true})" : R"({"tightPairBounds": false})");
    MakeBox(*test, {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& coin = MakeSquareCoin(*test, {0, 0.05f, 0});
    for (int s = 0; s < 10; ++s) test->Step(0.02);
    PhysicsWorld& world = test->Service<PhysicsWorld>();
    ASSERT_EQ(world.touchingPairCount(), 1) << tight;
    // Lifted 0.06 clear: too far for a contact point, still close enough for the broadphase.
    coin.GetComponent<PhysicsBody>()->SetUseGravity(false);
    // The coin's underside is now at 0.11 - 0.05 = 0.06. Gravity is off so that it stays there
    // during the step.
    coin.transform().SetPosition({0, 0.11f, 0});
    test->Step(0.02);
    EXPECT_EQ(world.touchingPairCount(), 0) << tight;
    // Reads Bullet's own manifold as well as the world's count. Index 0 needs the pair to exist
    // still, which is why the lift stays within the broadphase's reach.
    EXPECT_EQ(world.bulletWorld().getDispatcher()->getManifoldByIndexInternal(0)->getNumContacts(),
              0)
        << tight;
  }
}

TEST(TightPairBoundsTest, ASlowBodyStillMakesContactOnceItsBoundsMeet) {
  TestEngine test;
  MakeBox(*test, {0, 0, 0}, {1, 1, 1});
  SceneObject& coin = MakeSquareCoin(*test, {0, 0.62f, 0});  // 0.07 above the box's top
  auto& recorder = coin.AddComponent<EventRecorder>();
  auto* body = coin.GetComponent<PhysicsBody>();
  body->SetUseGravity(false);
  body->SetVelocity({0, -0.25f, 0});
  test->Step(0.02);
  test->Step(0.02);  // the pair exists now, and is skipped while its bounds are apart
  EXPECT_GT(test->Service<PhysicsWorld>().skippedPairCount(), 0);
  // With nothing in its way the coin would reach 0.62 - 32 * 0.005 = 0.46. Resting on the face
  // puts its centre at 0.55, so the 0.53 limit below tells a stop from a pass.
  for (int s = 0; s < 30; ++s) test->Step(0.02);
  EXPECT_EQ(recorder.contacts, 1);
  EXPECT_GT(coin.transform().position().y, 0.53f);  // stopped on the face, not through it
}

TEST(CoinHeapTest, ATunedHeapSettlesToSleepWithNoCoinLost) {
  TestEngine test;
  // A walled tray 4 x 4 with its floor top at y = 0.
  MakeBox(*test, {0, -0.5f, 0}, {5, 1, 5});
  MakeBox(*test, {-2.25f, 0.5f, 0}, {0.5f, 1, 5});
  MakeBox(*test, {2.25f, 0.5f, 0}, {0.5f, 1, 5});
  MakeBox(*test, {0, 0.5f, -2.25f}, {5, 1, 0.5f});
  MakeBox(*test, {0, 0.5f, 2.25f}, {5, 1, 0.5f});
  std::vector<SceneObject*> coins;
  constexpr int kLayers = 3;
  for (int layer = 0; layer < kLayers; ++layer) {
    for (int k = 0; k < 16; ++k) {
      const float shift = 0.2f * static_cast<float>(layer);
      // Coins in a layer are 0.9 apart and 0.58 wide, so none overlap at the start. Each layer is
      // shifted 0.2 along x to land unevenly on the one below. The furthest edge is at -1.5 + 2.7
      // + 0.4 + 0.29 = 1.89, inside the wall face at 2.
      coins.push_back(&MakeSquareCoin(*test, {-1.5f + 0.9f * static_cast<float>(k % 4) + shift,
                                              0.3f + 0.3f * static_cast<float>(layer),
                                              -1.5f + 0.9f * static_cast<float>(k / 4)}));
    }
  }
  for (int s = 0; s < 400; ++s) test->Step(0.02);  // 8 s
  int stacked = 0;
  for (SceneObject* c : coins) {
    const float y = c->transform().position().y;
    EXPECT_GT(y, 0.04f) << "a coin sank into the tray";
    // Three flat layers put the highest centre at 0.25, so the limit of 0.37 leaves room for
    // tilted coins but not for a tall pile.
    EXPECT_LT(y, 0.05f + 0.1f * kLayers + 0.02f);
    stacked += y > 0.15f ? 1 : 0;
    EXPECT_TRUE(c->GetComponent<PhysicsBody>()->IsSleeping());
  }
  EXPECT_GT(stacked, 0);  // 48 coins of 0.39 m2 cover more than the 16 m2 floor in one layer
  EXPECT_EQ(test->Service<PhysicsWorld>().awakeBodyCount(), 0);
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

SceneObject& MakeRoundCoin(Engine& engine, Vector3 position, Quaternion rotation = {}) {
  SceneObject& o = engine.CreateObject("Coin");
  o.transform().SetPosition(position);
  o.transform().SetRotation(rotation);
  auto& coin = o.AddComponent<CoinCollider>();
  coin.SetRadius(0.35f);
  coin.SetHeight(0.1f);
  auto& b = o.AddComponent<PhysicsBody>();
  b.SetMass(0.01f);
  b.SetCcdMotionThreshold(0.05f);
  b.SetCcdSweptSphereRadius(0.04f);
  return o;
}

// A walled tray 4 x 4 with its floor top at y = 0.
void MakeTray(Engine& engine) {
  MakeBox(engine, {0, -0.5f, 0}, {5, 1, 5});
  MakeBox(engine, {-2.25f, 0.5f, 0}, {0.5f, 1, 5});
  MakeBox(engine, {2.25f, 0.5f, 0}, {0.5f, 1, 5});
  MakeBox(engine, {0, 0.5f, -2.25f}, {5, 1, 0.5f});
  MakeBox(engine, {0, 0.5f, 2.25f}, {5, 1, 0.5f});
}

TEST(RoundCoinHeapTest, AHeapOfRoundCoinsComesToRestAndSleeps) {
  TestEngine test;
  MakeTray(*test);
  std::vector<SceneObject*> coins;
  constexpr int kLayers = 3;
  for (int layer = 0; layer < kLayers; ++layer) {
    for (int k = 0; k < 16; ++k) {
      const float shift = 0.2f * static_cast<float>(layer);
      coins.push_back(&MakeRoundCoin(*test, {-1.5f + 0.9f * static_cast<float>(k % 4) + shift,
                                             0.3f + 0.3f * static_cast<float>(layer),
                                             -1.5f + 0.9f * static_cast<float>(k / 4)}));
    }
  }
  for (int s = 0; s < 400; ++s) test->Step(0.02);  // 8 s
  int stacked = 0;
  for (SceneObject* c : coins) {
    const float y = c->transform().position().y;
    EXPECT_GT(y, 0.04f) << "a coin sank into the tray";
    EXPECT_LT(y, 0.05f + 0.1f * kLayers + 0.02f);
    stacked += y > 0.15f ? 1 : 0;
    const auto* body = c->GetComponent<PhysicsBody>();
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_EQ(body->velocity().magnitude(), 0.0f);
  }
  EXPECT_GT(stacked, 0);
  EXPECT_EQ(test->Service<PhysicsWorld>().awakeBodyCount(), 0);
}

// A carpet of flat coins, side by side and touching, with a kinematic bar nudging its first
// row back and forth: the coins it shoves stay awake, the rest of the carpet, joined to them
// through contacts all the way, sleeps while the bar goes on moving.
TEST(RoundCoinHeapTest, CoinsAKinematicBarDoesNotReachSleepWhileItMoves) {
  TestEngine test;
  MakeBox(*test, {0, -0.5f, 0}, {14, 1, 6});
  SceneObject& bar = MakeBox(*test, {-5.2f, 0.2f, 0}, {0.6f, 0.4f, 4});
  auto& barBody = bar.AddComponent<PhysicsBody>();
  barBody.SetIsKinematic(true);
  std::vector<SceneObject*> coins;
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k < 5; ++k) {
      coins.push_back(&MakeRoundCoin(*test, {-4.55f + 0.7f * static_cast<float>(i), 0.05f,
                                             -1.4f + 0.7f * static_cast<float>(k)}));
    }
  }
  double t = 0;
  for (int s = 0; s < 300; ++s, t += 0.02) {  // 6 s of strokes of 4 cm
    barBody.MovePosition({-5.2f + 0.02f + 0.02f * static_cast<float>(std::sin(4 * t)), 0.2f, 0});
    test->Step(0.02);
  }
  int far = 0, farAsleep = 0;
  for (SceneObject* c : coins) {
    if (c->transform().position().x < -2.0f) continue;
    ++far;
    farAsleep += c->GetComponent<PhysicsBody>()->IsSleeping() ? 1 : 0;
  }
  EXPECT_EQ(farAsleep, far);
  EXPECT_GT(far, 30);
  EXPECT_GT(test->Service<PhysicsWorld>().awakeBodyCount(), 0);  // the shoved row
}

// A coin turned about its axis has its face contact on other points (they are anchored to the
// coin's rim); a new point next to an old one carries on with its load, so a tower whose coins
// are all turned in one step stands as before instead of sinking while the solver builds up
// its load from nothing.
TEST(RoundCoinHeapTest, ATowerWhoseCoinsTurnKeepsItsLoad) {
  TestEngine test;
  MakeBox(*test, {0, -0.5f, 0}, {4, 1, 4});
  std::vector<SceneObject*> coins;
  constexpr int kHeight = 8;
  for (int k = 0; k < kHeight; ++k) {
    coins.push_back(&MakeRoundCoin(*test, {0, 0.05f + 0.1f * static_cast<float>(k), 0}));
  }
  for (int s = 0; s < 50; ++s) test->Step(0.02);  // 1 s: settled, not asleep yet
  SceneObject& top = *coins.back();
  ASSERT_FALSE(top.GetComponent<PhysicsBody>()->IsSleeping());
  float turned = 0;
  for (int turn = 0; turn < 5; ++turn) {
    turned += 8.0f;  // the rim points move 5 cm, farther than a point is matched
    for (SceneObject* c : coins) {
      c->transform().SetRotation(Quaternion::AngleAxis(turned, Vector3::up()));
    }
    test->Step(0.02);
  }
  // The top coin's centre stands at 0.75 on coins that do not sink into one another. Points
  // that start from nothing let the tower sink about 3 cm while it settles and 2 cm more in
  // the five turns; with the old loads it stays within about 2 cm.
  const float y = top.transform().position().y;
  EXPECT_GT(y, 0.75f - 0.035f) << 0.75f - y;
}

// A tower carries its load only when the solver has passed it down from coin to coin: with
// Bullet's ten iterations alone a tower of sixteen sinks into itself (and, its contacts held by
// their anchors, pops apart and falls), with the contact sweeps after them it stands at its
// height, about a millimetre lower at each of its fifteen faces.
TEST(RoundCoinHeapTest, ATowerOfSixteenCoinsStandsAtItsHeightAndSleeps) {
  struct Case {
    const char* json;
    bool stands;
  };
  const Case cases[] = {
      {"{}", true},
      {R"({"contactSweeps": 0})", false},
  };
  for (const Case& c : cases) {
    TestEngine test;
    UseSettings(test, c.json);
    MakeBox(*test, {0, -0.5f, 0}, {4, 1, 4});
    constexpr int kHeight = 16;
    SceneObject* top = nullptr;
    for (int k = 0; k < kHeight; ++k) {
      top = &MakeRoundCoin(*test, {0, 0.05f + 0.1f * static_cast<float>(k), 0});
    }
    for (int s = 0; s < 500; ++s) test->Step(0.02);  // 10 s
    const float sunk = 0.05f + 0.1f * (kHeight - 1) - top->transform().position().y;
    if (c.stands) {
      EXPECT_LT(sunk, 0.025f) << c.json;
      EXPECT_EQ(test->Service<PhysicsWorld>().awakeBodyCount(), 0) << c.json;
    } else {
      EXPECT_GT(sunk, 0.03f) << c.json;
    }
  }
}

// The step bench's heap in small: coins dropped flat in layers on a tray, a kinematic bar
// stroking behind them. Six seconds after the drop most of the heap sleeps and the median coin
// is still, while the bar goes on moving. Without the anchored friction and the contact sweeps
// the heap creeps on, awake.
TEST(RoundCoinHeapTest, ADroppedHeapComesToRestWhileABarStrokesBehindIt) {
  struct Case {
    const char* json;
    bool rests;
  };
  const Case cases[] = {
      {"{}", true},
      {R"({"frictionAnchors": false, "contactSweeps": 0})", false},
  };
  for (const Case& c : cases) {
    TestEngine test;
    UseSettings(test, c.json);
    MakeBox(*test, {0, -0.5f, 0}, {7, 1, 9});
    MakeBox(*test, {-3.75f, 1, 0}, {0.5f, 2, 9});
    MakeBox(*test, {3.75f, 1, 0}, {0.5f, 2, 9});
    MakeBox(*test, {0, 1, 4.25f}, {7, 2, 0.5f});
    SceneObject& bar = MakeBox(*test, {0, 0.4f, -4}, {6.4f, 0.8f, 1});
    auto& barBody = bar.AddComponent<PhysicsBody>();
    barBody.SetIsKinematic(true);
    std::vector<SceneObject*> coins;
    constexpr int kLayers = 6;
    for (int layer = 0; layer < kLayers; ++layer) {
      for (int k = 0; k < 49; ++k) {
        coins.push_back(&MakeRoundCoin(
            *test,
            {-2.7f + 0.9f * static_cast<float>(k % 7) + 0.05f * static_cast<float>(layer % 3),
             0.3f + 0.3f * static_cast<float>(layer),
             -2.7f + 0.9f * static_cast<float>(k / 7) + 0.05f * static_cast<float>(layer % 2)}));
      }
    }
    double t = 0;
    for (int s = 0; s < 300; ++s, t += 0.02) {  // 6 s of strokes
      barBody.MovePosition({0, 0.4f, -4.0f + 0.5f * static_cast<float>(std::sin(2 * t))});
      test->Step(0.02);
    }
    int asleep = 0;
    std::vector<float> speeds;
    for (SceneObject* c : coins) {
      const auto* body = c->GetComponent<PhysicsBody>();
      asleep += body->IsSleeping() ? 1 : 0;
      speeds.push_back(body->velocity().magnitude());
      EXPECT_GT(c->transform().position().y, 0.04f) << "a coin sank into the tray";
    }
    std::sort(speeds.begin(), speeds.end());
    const float median = speeds[speeds.size() / 2];
    const float share = static_cast<float>(asleep) / static_cast<float>(coins.size());
    if (c.rests) {
      EXPECT_GE(share, 0.8f) << c.json;
      EXPECT_LT(median, 0.01f) << c.json;
    } else {
      EXPECT_LT(share, 0.8f) << c.json;
    }
  }
}

TEST(RoundCoinHeapTest, FrictionHoldsACoinOnASlopeBelowItsFrictionAngle) {
  // Friction 0.6 on both sides: the friction angle is atan(0.6), 31 degrees.
  struct Case {
    float degrees;
    bool holds;
  };
  for (const Case c : {Case{10, true}, Case{25, true}, Case{29, true}, Case{40, false}}) {
    TestEngine test;
    const Quaternion slope = Quaternion::AngleAxis(c.degrees, Vector3::forward());
    SceneObject& ramp = MakeBox(*test, {0, -0.5f, 0}, {8, 1, 3});
    ramp.transform().SetRotation(slope);
    // Flat on the ramp's top face, just above it.
    const Vector3 up = slope * Vector3::up();
    SceneObject& coin = MakeRoundCoin(*test, Vector3{0, -0.5f, 0} + up * 0.551f, slope);
    const Vector3 start = coin.transform().position();
    for (int s = 0; s < 200; ++s) test->Step(0.02);  // 4 s
    const float moved = Vector3::Distance(coin.transform().position(), start);
    if (c.holds) {
      EXPECT_LT(moved, 0.005f) << c.degrees;
      EXPECT_TRUE(coin.GetComponent<PhysicsBody>()->IsSleeping()) << c.degrees;
    } else {
      EXPECT_GT(moved, 0.5f) << c.degrees;
    }
  }
}

}  // namespace
}  // namespace engine::testing
