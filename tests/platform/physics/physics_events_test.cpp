#include <gtest/gtest.h>

#include <algorithm>

#include "physics_fixture.h"
#include "platform/core/settings.h"

namespace engine::testing {
namespace {

using EventsTest = PhysicsTest;

SceneObject& MakeTrigger(Engine& engine, Vector3 position, Vector3 size) {
  SceneObject& o = engine.CreateObject("Trigger");
  o.transform().SetPosition(position);
  auto& box = o.AddComponent<BoxCollider>();
  box.SetSize(size);
  box.SetIsTrigger(true);
  return o;
}

TEST_F(EventsTest, ABallFallingThroughATriggerEntersAndExitsOnce) {
  SceneObject& trigger = MakeTrigger(engine(), {0, 0, 0}, {4, 1, 4});
  SceneObject& ball = MakeSphere("Ball", {0, 3, 0}, 0.25f);
  auto& zone = trigger.AddComponent<EventRecorder>();
  auto& mover = ball.AddComponent<EventRecorder>();
  Steps(60);  // 1.2 s: the ball falls about 7 m, through the volume and out below it
  ASSERT_LT(ball.transform().position().y, -2.0f);
  EXPECT_EQ(zone.enters, 1);
  EXPECT_EQ(zone.exits, 1);
  EXPECT_EQ(mover.enters, 1);
  EXPECT_EQ(mover.exits, 1);
  EXPECT_EQ(zone.contacts + mover.contacts, 0);  // triggers raise no contact events
}

TEST_F(EventsTest, ACoinDroppedOntoATriggeredFloorEntersOnceAndNeverExits) {
  MakeFloor();
  // A catch zone whose volume reaches into the floor, as the table's zones do.
  SceneObject& zone = MakeTrigger(engine(), {0, 0.1f, 0}, {3, 0.4f, 3});
  auto& recorder = zone.AddComponent<EventRecorder>();
  SceneObject& coin = MakeCoin("Coin", {0, 3, 0});
  Steps(250);  // 5 s: lands, settles, falls asleep
  EXPECT_NEAR(coin.transform().position().y, 0.05f, 0.03f);
  EXPECT_TRUE(coin.GetComponent<PhysicsBody>()->IsSleeping());
  EXPECT_EQ(recorder.enters, 1);
  EXPECT_EQ(recorder.exits, 0);
}

TEST_F(EventsTest, ContactBeginReachesBothObjectsWithTheOtherSide) {
  SceneObject& floor = MakeFloor();
  SceneObject& coin = MakeCoin("Coin", {0, 1, 0});
  auto& floorLog = floor.AddComponent<EventRecorder>();
  auto& coinLog = coin.AddComponent<EventRecorder>();
  Steps(100);
  ASSERT_EQ(coinLog.contacts, 1);
  ASSERT_EQ(floorLog.contacts, 1);

  const Collision& onCoin = coinLog.collisions[0];
  EXPECT_EQ(onCoin.collider, floor.GetComponent<BoxCollider>());
  EXPECT_EQ(onCoin.body, nullptr);
  EXPECT_EQ(onCoin.sceneObject, &floor);
  EXPECT_EQ(onCoin.transform, &floor.transform());
  EXPECT_LT(onCoin.relativeVelocity.y, -3.0f);  // the coin came down at about 4 m/s
  ASSERT_FALSE(onCoin.contacts.empty());
  EXPECT_GT(onCoin.contacts[0].normal.y, 0.9f);  // from the floor towards the coin
  // The point lies midway between the surfaces, half the separation above the floor's face, to
  // within Bullet's collision margin (0.04).
  const ContactPoint& p = onCoin.contacts[0];
  EXPECT_NEAR(p.point.y - 0.5f * p.separation * p.normal.y, 0.0f, 0.045f);
  EXPECT_EQ(onCoin.contacts[0].thisCollider, coin.GetComponent<CoinCollider>());

  const Collision& onFloor = floorLog.collisions[0];
  EXPECT_EQ(onFloor.collider, coin.GetComponent<CoinCollider>());
  EXPECT_EQ(onFloor.body, coin.GetComponent<PhysicsBody>());
  EXPECT_GT(onFloor.relativeVelocity.y, 3.0f);
  ASSERT_FALSE(onFloor.contacts.empty());
  EXPECT_LT(onFloor.contacts[0].normal.y, -0.9f);
}

// Destroys every object that touches its own, the way a catch zone's script does.
class DestroyOnContact : public Component {
 public:
  int contacts = 0;
  float firstSeparation = 0;
  void OnCollisionEnter(const Collision& c) override {
    if (contacts++ == 0) firstSeparation = c.contacts.empty() ? 0.0f : c.contacts[0].separation;
    engine().Destroy(*c.sceneObject);
  }
};

TEST_F(EventsTest, ACoinDestroyedOnItsContinuousCollisionContactLeavesNoPair) {
  // A fast coin with continuous collision meets the floor first through a predictive contact
  // that Bullet keeps until the next step; the coin is destroyed at the end of that frame.
  SceneObject& floor = MakeFloor();
  MakeCoin("Coin", {0, 1, 0});
  auto& destroyer = floor.AddComponent<DestroyOnContact>();
  for (int s = 0; s < 60 && destroyer.contacts == 0; ++s) Steps(1);
  ASSERT_EQ(destroyer.contacts, 1);
  EXPECT_GT(destroyer.firstSeparation, 0.0f);  // the predicted contact, ahead of the floor
  Steps(5);
  EXPECT_EQ(world().touchingPairCount(), 0);
  EXPECT_EQ(destroyer.contacts, 1);
  // The next coin meets the floor as a new pair.
  MakeCoin("Coin2", {0, 1, 0});
  Steps(60);
  EXPECT_EQ(destroyer.contacts, 2);
  EXPECT_EQ(world().touchingPairCount(), 0);
}

TEST_F(EventsTest, EachColliderOfABodyBeginsItsOwnContactOncePerTouch) {
  SceneObject& floor = MakeFloor();
  auto& floorLog = floor.AddComponent<EventRecorder>();
  SceneObject& body = test_->CreateObject("Dumbbell");
  body.transform().SetPosition({0, 0.5f, 0});
  auto& left = body.AddComponent<BoxCollider>();
  left.SetSize({0.5f, 0.5f, 0.5f});
  left.SetCenter({-1, 0, 0});
  auto& right = body.AddComponent<BoxCollider>();
  right.SetSize({0.5f, 0.5f, 0.5f});
  right.SetCenter({1, 0, 0});
  body.AddComponent<PhysicsBody>().SetMass(1);
  Steps(100);
  ASSERT_EQ(floorLog.contacts, 2);
  EXPECT_NE(floorLog.collisions[0].collider, floorLog.collisions[1].collider);
  EXPECT_EQ(world().touchingPairCount(), 2);

  // Lifted clear, both pairs end without an event; landing again begins them again.
  body.transform().SetPosition({0, 3, 0});
  Steps(1);
  EXPECT_EQ(world().touchingPairCount(), 0);
  Steps(100);
  EXPECT_EQ(floorLog.contacts, 4);
  EXPECT_EQ(world().touchingPairCount(), 2);
}

TEST_F(EventsTest, EventsOfOneStepArriveInInstanceIdOrder) {
  MakeFloor();
  std::vector<EventRecorder::Entry> log;
  // Created in this order, so their ids increase; all land in the same step.
  std::vector<SceneObject*> coins;
  for (int i = 0; i < 3; ++i) coins.push_back(&MakeCoin("Coin", {static_cast<float>(i), 1, 0}));
  for (SceneObject* c : {coins[2], coins[0], coins[1]}) c->AddComponent<EventRecorder>().log = &log;
  Steps(100);
  ASSERT_EQ(log.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(log[i].self, coins[i]->instanceId());
}

TEST_F(EventsTest, DisabledCollidersTakeNoPartUntilEnabledAgain) {
  SceneObject& floor = MakeFloor();
  auto& floorLog = floor.AddComponent<EventRecorder>();
  auto* floorBox = floor.GetComponent<BoxCollider>();
  floorBox->SetEnabled(false);
  SceneObject& box = MakeDynamicBox("Box", {0, 0.5f, 0}, {1, 1, 1});
  Steps(40);  // 0.8 s: about 3 m down
  EXPECT_LT(box.transform().position().y, -2.0f);
  EXPECT_EQ(floorLog.contacts, 0);
  EXPECT_FALSE(world().Raycast({0, 5, 0}, {0, -1, 0}, 10.0f, 1).has_value() &&
               world().Raycast({0, 5, 0}, {0, -1, 0}, 10.0f, 1)->collider == floorBox);

  floorBox->SetEnabled(true);
  box.transform().SetPosition({0, 1, 0});
  box.GetComponent<PhysicsBody>()->SetVelocity({0, 0, 0});
  Steps(50);
  EXPECT_NEAR(box.transform().position().y, 0.5f, 0.05f);
  EXPECT_EQ(floorLog.contacts, 1);
}

TEST_F(EventsTest, LayerMatrixLetsIgnoredLayersPassThrough) {
  SceneObject& floor = MakeFloor();
  floor.SetLayer(9);
  SceneObject& box = MakeDynamicBox("Box", {0, 0.5f, 0}, {1, 1, 1});
  box.SetLayer(8);
  world().IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(world().GetIgnoreLayerCollision(9, 8));
  Steps(40);
  EXPECT_LT(box.transform().position().y, -2.0f);

  // Collisions back on; a layer change of an object counts from the next step too.
  world().IgnoreLayerCollision(8, 9, false);
  box.transform().SetPosition({0, 1, 0});
  box.GetComponent<PhysicsBody>()->SetVelocity({0, 0, 0});
  Steps(50);
  EXPECT_NEAR(box.transform().position().y, 0.5f, 0.05f);
  world().IgnoreLayerCollision(9, 10);
  box.SetLayer(10);
  Steps(40);
  EXPECT_LT(box.transform().position().y, -2.0f);
}

struct MatrixCase {
  const char* json;
  bool ok;
  bool coinsMeetTable;
  bool coinsMeetCoins;
};

TEST(LayerCollisionMatrixTest, ReadsBothSettingsForms) {
  EngineConfig config;
  config.layers = {{8, "Coin"}, {9, "Table"}};
  TestEngine test(config);
  const MatrixCase cases[] = {
      {R"({"ignore": [["Coin", "Table"]]})", true, false, true},
      {R"({"ignore": [[8, 8], ["Table", 0]]})", true, true, false},
      {R"({"ignore": []})", true, true, true},
      {R"({"ignore": [["Coin", "Nowhere"]]})", false, true, true},
      {R"({"ignore": [["Coin"]]})", false, true, true},
      {R"({"ignore": [[8, 40]]})", false, true, true},
      {R"({"skip": []})", false, true, true},
      {R"("Coin")", false, true, true},
      {R"([1, 2, 3])", false, true, true},
  };
  for (const MatrixCase& c : cases) {
    LayerCollisionMatrix m;
    std::string error;
    EXPECT_EQ(m.FromJson(nlohmann::json::parse(c.json), *test, error), c.ok) << c.json;
    EXPECT_EQ(error.empty(), c.ok) << c.json << ": " << error;
    EXPECT_EQ(m.Collides(8, 9), c.coinsMeetTable) << c.json;
    EXPECT_EQ(m.Collides(9, 8), c.coinsMeetTable) << c.json;
    EXPECT_EQ(m.Collides(8, 8), c.coinsMeetCoins) << c.json;
  }

  // The mask form: row 8 leaves out layer 9; the pair is off although row 9 allows it.
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < 32; ++i) rows.push_back(i == 8 ? 0xffffffffu & ~(1u << 9) : 0xffffffffu);
  LayerCollisionMatrix m;
  std::string error;
  ASSERT_TRUE(m.FromJson(rows, *test, error)) << error;
  EXPECT_FALSE(m.Collides(9, 8));
  EXPECT_TRUE(m.Collides(9, 9));
}

TEST(PhysicsSettingsTest, TheWorldReadsItsMatrixAndGravityFromTheSettings) {
  EngineConfig config;
  config.layers = {{8, "Coin"}, {9, "Table"}};
  TestEngine test(config);
  test->SetService(std::make_shared<Settings>(Settings::FromJson(
      nlohmann::json::parse(R"({"physics": {"gravity": [0, -5, 0], "solverIterations": 4,
                                "layerCollisionMatrix": {"ignore": [["Coin", "Table"]]}}})"),
      "settings.json")));
  PhysicsWorld& world = test->Service<PhysicsWorld>();
  EXPECT_FALSE(world.collisionMatrix().Collides(8, 9));
  EXPECT_TRUE(world.collisionMatrix().Collides(8, 8));
  EXPECT_EQ(world.gravity(), (Vector3{0, -5, 0}));
  EXPECT_EQ(world.solverIterations(), 4);
}

TEST(PhysicsSettingsTest, ABadMatrixIsReportedAndIgnored) {
  TestEngine test;
  std::vector<std::string> errors;
  test->log().AddReceiver([&](const std::string& m, const std::string&, LogLevel level) {
    if (level == LogLevel::Error) errors.push_back(m);
  });
  test->SetService(std::make_shared<Settings>(Settings::FromJson(
      nlohmann::json::parse(R"({"physics": {"layerCollisionMatrix": {"ignore": [["Nope", 1]]}}})"),
      "settings.json")));
  PhysicsWorld& world = test->Service<PhysicsWorld>();
  EXPECT_TRUE(world.collisionMatrix() == LayerCollisionMatrix());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("unknown layer 'Nope'"), std::string::npos) << errors[0];
}

// A handler that destroys or disables things in the middle of the event delivery.
class Destroyer : public Component {
 public:
  bool disableOther = false;
  void OnTriggerEnter(Collider& other) override {
    if (disableOther) {
      other.SetEnabled(false);
    } else {
      engine().Destroy(other.sceneObject());
    }
  }
};

TEST_F(EventsTest, HandlersMayDestroyOrDisableTheOtherSide) {
  for (bool disable : {false, true}) {
    SceneObject& zone = MakeTrigger(engine(), {0, 0, 0}, {4, 1, 4});
    zone.AddComponent<Destroyer>().disableOther = disable;
    auto& zoneLog = zone.AddComponent<EventRecorder>();
    SceneObject& ball = MakeSphere("Ball", {0, 1.5f, 0}, 0.25f);
    std::vector<EventRecorder::Entry> ballLog;
    ball.AddComponent<EventRecorder>().log = &ballLog;
    const int ballId = ball.instanceId();
    Steps(60);
    EXPECT_EQ(zoneLog.enters, 1);
    EXPECT_EQ(zoneLog.exits, 0);  // a collider that leaves the world raises no exit
    EXPECT_EQ(engine().ObjectById(ballId) == nullptr, !disable);
    // The zone's handler ran first (lower ids); a destroyed ball hears nothing more.
    EXPECT_EQ(ballLog.size(), disable ? 1u : 0u);
    engine().Destroy(zone);
    if (disable) engine().Destroy(ball);
    Steps(1);
  }
}

}  // namespace
}  // namespace engine::testing
