#include "table/pusher_move.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "table_bodies_fixture.h"

namespace table_testing {
namespace {

using engine::Vector3;

constexpr const char* kChange = "CoinGame.ChangePusherMoveSpeed";
constexpr const char* kReset = "CoinGame.ResetPusherMoveSpeed";
constexpr const char* kEffectOff = "FeatureManager.SetPusherParEffVisable";
constexpr const char* kRandom = "CoinGame.RandomPusherMoveSpeed";

// The table used below: the marker 2 units in front of the back limit (front limit -13.27,
// speed-change point -13.47) and the bar placed at z -15.05, so that with 0.1 per frame the bar
// passes through -15.05 + 0.1 k and never lands on a limit.
constexpr float kMarkerZ = -13.27f;
constexpr float kBarZ = -15.05f;

class PusherMoveTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    Define({kChange, kReset, kEffectOff, kRandom});
  }

  // Table, bar (kinematic body) and marker. The bar's x and y are not the marker's.
  void MakePusher(float markerZ = kMarkerZ) {
    table = &engine().CreateObject("Table");
    marker = &engine().CreateObject("PusherDestination", &table->transform());
    marker->transform().SetLocalPosition({0.5f, 0.25f, markerZ});
    bar = &engine().CreateObject("Pusher", &table->transform());
    bar->transform().SetLocalPosition({1.0f, 0.5f, kBarZ});
    bar->AddComponent<engine::BoxCollider>().SetSize({4.0f, 0.5f, 0.5f});
    bar->AddComponent<engine::PhysicsBody>().SetIsKinematic(true);
    pusher = &bar->AddComponent<PusherMove>();
  }

  float BarZ() const { return bar->transform().localPosition().z; }

  // Runs frames, noting for each script call the frame (1-based, counted from the first frame
  // this fixture ran) in which it happened.
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      const int before = CallCount();
      Step(dt);
      ++frame;
      for (const std::string& name : CallNames(before)) calls.push_back({frame, name});
      zs.push_back(BarZ());
    }
  }
  std::vector<int> FramesOf(const std::string& name) const {
    std::vector<int> out;
    for (const auto& c : calls) {
      if (c.name == name) out.push_back(c.frame);
    }
    return out;
  }

  struct Call {
    int frame;
    std::string name;
  };
  engine::SceneObject* table = nullptr;
  engine::SceneObject* marker = nullptr;
  engine::SceneObject* bar = nullptr;
  PusherMove* pusher = nullptr;
  int frame = 0;
  std::vector<Call> calls;
  std::vector<float> zs;  // the bar's z after each frame
};

TEST_F(PusherMoveTest, StartUpTakesTheLimitsFromTheScene) {
  MakePusher();
  Frames(1);
  EXPECT_EQ(PusherMove::pusherDestination(engine()), marker);
  EXPECT_EQ(pusher->pusherRigidbody, bar->GetComponent<engine::PhysicsBody>());
  EXPECT_FLOAT_EQ(pusher->originalPos.x, 1.0f);
  EXPECT_FLOAT_EQ(pusher->originalPos.y, 0.5f);
  EXPECT_FLOAT_EQ(pusher->originalPos.z, -15.27f);
  EXPECT_EQ(PusherMove::originalDestination, Vector3(0.5f, 0.25f, kMarkerZ));
  EXPECT_NEAR(PusherMove::changeSpeedPoint, -15.27f + 2.0f * 0.9f, 1e-5);
}

TEST_F(PusherMoveTest, StandsStillWhileNotMovingEvenWithAnExtensionPending) {
  MakePusher();
  PusherMove::SetPusherExtention(1.0f);
  Frames(60);
  for (float z : zs) EXPECT_FLOAT_EQ(z, kBarZ);
  EXPECT_TRUE(calls.empty());
  EXPECT_FLOAT_EQ(PusherMove::pusherExtention, 1.0f);
  EXPECT_FLOAT_EQ(PusherMove::moveDir, -1.0f);
  EXPECT_FALSE(PusherMove::isStart);
  EXPECT_TRUE(PusherMove::isPusherParExtenting);
}

// The bar's z after frame k (1-based) at 0.1 per frame: down to the back limit, up to the front
// limit, down again, up again.
float ExpectedZ(int k) {
  if (k <= 4) return kBarZ - 0.1f * static_cast<float>(k - 1);      // -15.05 .. -15.35
  if (k <= 25) return -15.35f + 0.1f * static_cast<float>(k - 4);   // .. -13.25
  if (k <= 46) return -13.25f - 0.1f * static_cast<float>(k - 25);  // .. -15.35
  return -15.35f + 0.1f * static_cast<float>(k - 46);
}

TEST_F(PusherMoveTest, FollowsTheMotionLawFrameByFrameWithTheFrameTime) {
  // The same 0.1 per frame from a short frame at a high speed and from a long frame (two fixed
  // steps) at half the speed: the move uses the frame time, not the fixed step.
  struct Case {
    double dt;
    float speed;
  };
  for (const Case c : {Case{0.02, 5.0f}, Case{0.04, 2.5f}}) {
    SCOPED_TRACE(c.dt);
    PusherMove::ResetClassState();
    if (table != nullptr) engine().Destroy(*table);
    frame = 0;
    calls.clear();
    zs.clear();
    MakePusher();
    PusherMove::InitData(c.speed);
    PusherMove::SetIsMove(engine(), true);
    Frames(60, c.dt);
    for (int k = 1; k <= 60; ++k) {
      EXPECT_NEAR(zs[k - 1], ExpectedZ(k), 1e-3) << "frame " << k;
    }
    EXPECT_FLOAT_EQ(bar->transform().localPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(bar->transform().localPosition().y, 0.5f);
    // The speed-change request once per plain forward stroke, when z first reaches -13.47
    // (-13.45 in frame 23); the reset when the stroke reaches its front limit (frame 25).
    EXPECT_EQ(FramesOf(kChange), std::vector<int>{23});
    EXPECT_EQ(FramesOf(kReset), std::vector<int>{25});
    EXPECT_TRUE(FramesOf(kEffectOff).empty());
  }
}

TEST_F(PusherMoveTest, SpeedChangeIsRequestedOncePerForwardStroke) {
  MakePusher();
  PusherMove::SetSpeed(5.0f);
  PusherMove::SetIsMove(engine(), true);
  Frames(130);  // three forward strokes, 42 frames per back-and-forth
  EXPECT_EQ(FramesOf(kChange), (std::vector<int>{23, 65, 107}));
  EXPECT_EQ(FramesOf(kReset), (std::vector<int>{25, 67, 109}));
}

TEST_F(PusherMoveTest, ExtensionSetGoingForwardLengthensThatStrokeAndEndsOnTheWayBack) {
  MakePusher();
  PusherMove::SetSpeed(5.0f);
  PusherMove::SetIsMove(engine(), true);
  Frames(6);  // frame 6 read -15.15 going forward
  ASSERT_FLOAT_EQ(PusherMove::moveDir, 1.0f);
  PusherMove::SetPusherExtention(0.5f);
  EXPECT_TRUE(PusherMove::isStart);
  EXPECT_TRUE(PusherMove::isPusherParExtenting);

  Frames(80);
  // The stroke goes on to -13.27 + 0.5: it turns when it reads -12.75 (frame 30), with no
  // speed-change request on the way.
  EXPECT_NEAR(zs[29], -12.75f, 1e-3);
  EXPECT_NEAR(zs[30], -12.85f, 1e-3);
  EXPECT_EQ(FramesOf(kReset).front(), 30);
  EXPECT_FLOAT_EQ(PusherMove::pusherExtention, 0.0f);
  // Back behind the marker's start-up z (-13.35 in frame 36): the effect ends, once.
  EXPECT_EQ(FramesOf(kEffectOff), std::vector<int>{36});
  EXPECT_FALSE(PusherMove::isPusherParExtenting);
  EXPECT_FALSE(PusherMove::isStart);
  EXPECT_FALSE(PusherMove::NextStart);
  // The next (plain) stroke asks for the speed change again: -15.35 in frame 56, -13.45 in 75.
  EXPECT_EQ(FramesOf(kChange), std::vector<int>{75});
}

TEST_F(PusherMoveTest, ExtensionSetGoingBackLengthensTheNextStrokeAndEndsAFrameLater) {
  MakePusher();
  PusherMove::SetSpeed(5.0f);
  PusherMove::SetIsMove(engine(), true);
  Frames(2);
  ASSERT_FLOAT_EQ(PusherMove::moveDir, -1.0f);
  PusherMove::SetPusherExtention(0.5f);
  EXPECT_FALSE(PusherMove::isStart);

  Frames(40);
  // The next forward stroke (from -15.35 in frame 4) turns at -12.75 in frame 30.
  EXPECT_NEAR(zs[29], -12.75f, 1e-3);
  EXPECT_EQ(FramesOf(kReset), std::vector<int>{30});
  EXPECT_TRUE(FramesOf(kChange).empty());
  // First behind -13.27 in frame 36 (NextStart set), switched off in frame 37.
  EXPECT_EQ(FramesOf(kEffectOff), std::vector<int>{37});
  EXPECT_FALSE(PusherMove::isPusherParExtenting);
  EXPECT_FALSE(PusherMove::NextStart);
}

TEST_F(PusherMoveTest, PushExtendMovesTheMarkerSidewaysWithoutChangingTheTurn) {
  MakePusher();
  PusherMove::SetSpeed(5.0f);
  PusherMove::SetIsMove(engine(), true);
  Frames(1);
  PusherMove::PushExtend(engine(), 2.0f);
  PusherMove::PushExtend(engine(), 0.5f);
  EXPECT_EQ(marker->transform().localPosition(), Vector3(0.5f - 2.5f, 0.25f, kMarkerZ));
  Frames(30);
  EXPECT_EQ(FramesOf(kReset), std::vector<int>{25});
  EXPECT_NEAR(zs[24], -13.25f, 1e-3);
  PusherMove::PushReset(engine());
  EXPECT_EQ(marker->transform().localPosition(), Vector3(0.5f, 0.25f, kMarkerZ));
}

TEST_F(PusherMoveTest, SetIsMoveLogsTheNewValue) {
  std::vector<std::string> lines;
  const int receiver =
      engine().log().AddReceiver([&](const std::string& message, const std::string&,
                                     engine::LogLevel) { lines.push_back(message); });
  PusherMove::SetIsMove(engine(), true);
  EXPECT_TRUE(PusherMove::pusherMoving);
  PusherMove::SetIsMove(engine(), false);
  EXPECT_FALSE(PusherMove::pusherMoving);
  engine().log().RemoveReceiver(receiver);
  EXPECT_EQ(lines, (std::vector<std::string>{"_pusherMoving==True", "_pusherMoving==False"}));
}

TEST_F(PusherMoveTest, ClassWideStateOutlivesTheTableButLimitsAreRecomputed) {
  MakePusher();
  PusherMove::SetSpeed(5.0f);
  PusherMove::SetIsMove(engine(), true);
  Frames(6);
  ASSERT_FLOAT_EQ(PusherMove::moveDir, 1.0f);
  engine().Destroy(*table);
  Step();  // the bar is gone: nothing to read
  EXPECT_EQ(PusherMove::pusherDestination(engine()), nullptr);
  PusherMove::PushExtend(engine(), 1.0f);  // no marker: nothing to move

  MakePusher(-14.27f);
  Frames(1);
  EXPECT_FLOAT_EQ(PusherMove::moveDir, 1.0f);
  EXPECT_FLOAT_EQ(PusherMove::moveSpeed, 5.0f);
  EXPECT_TRUE(PusherMove::pusherMoving);
  EXPECT_EQ(PusherMove::pusherDestination(engine()), marker);
  EXPECT_NEAR(PusherMove::changeSpeedPoint, -15.27f + 0.9f, 1e-5);
}

TEST_F(PusherMoveTest, RandomSpeedAsksTheScriptsOnDrawsUpToTwenty) {
  engine().Service<UtilRandom>().Seed(1234);
  std::mt19937 reference(1234);
  std::uniform_int_distribution<int> draw(0, 99);
  int expected = 0;
  for (int i = 0; i < 400; ++i) {
    if (draw(reference) <= 20) ++expected;
    PusherMove::RandomSpeed(engine());
  }
  ASSERT_GT(expected, 0);
  ASSERT_LT(expected, 400);
  const std::vector<std::string> names = CallNames();
  EXPECT_EQ(static_cast<int>(names.size()), expected);
  for (const std::string& name : names) EXPECT_EQ(name, kRandom);
}

}  // namespace
}  // namespace table_testing
