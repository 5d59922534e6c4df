// The bonus-game widgets on the virtual clock, frame by frame: the slot reels, the prize wheel,
// the card flip, the scratch card's script calls and the flying coins.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/scratch_card_manager.h"
#include "table/card_turn_over.h"
#include "table/curve_move_test.h"
#include "table/pushfield_scratch_card.h"
#include "table/slots.h"
#include "table/wheel_rotator.h"
#include "table_bodies_fixture.h"
#include "ui/timer_tools.h"

namespace table_testing {
namespace {

using ::testing::ElementsAre;

class MiniGamesTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // A fixed seed makes the widgets' random draws the same on each run. The timer service is
    // fetched and initialised here, before a test makes a widget that schedules on it; a failed
    // assertion in SetUp skips the test body.
    engine().Service<UtilRandom>().Seed(11);
    timers = Com::Zq::Utils::TimerTools::Instance(engine());
    ASSERT_NE(timers, nullptr);
    timers->InitTimerTools();
  }
  Com::Zq::Utils::TimerTools* timers = nullptr;
};

// ---- Slots ----

class SlotsTest : public MiniGamesTest {
 protected:
  // One material per reel, not a shared one, so each reel has its own offset to turn.
  Slots& MakeSlots() {
    Slots& slots = engine().CreateObject("Slots").AddComponent<Slots>();
    for (int i = 0; i < Slots::kReels; ++i)
      slots.Materials.push_back(std::make_shared<engine::Material>());
    return slots;
  }
  float Offset(Slots& s, int i) {
    return s.Materials[static_cast<std::size_t>(i)]->mainTextureOffset.y;
  }
};

TEST_F(SlotsTest, RollStopsTheReelsLeftToRightOnTheirSymbols) {
  Slots& slots = MakeSlots();
  // Reel i stops after BaseTime + i * IntervalTime, so with frames of 0.02 s the last one, reel 2,
  // stops in frame 100 and the 120 frames below cover it.
  slots.BaseTime = 1.0f;
  slots.IntervalTime = 0.5f;
  slots.Roll(0.5f, 0.25f, 0.0f);
  const float targets[] = {0.5f, 0.25f, 0.0f};
  // The frame (of 0.02 s) in which each reel is back on its symbol after spinning.
  int settled[Slots::kReels] = {-1, -1, -1};
  bool spun[Slots::kReels] = {false, false, false};
  for (int frame = 1; frame <= 120; ++frame) {
    Step(0.02);
    for (int i = 0; i < Slots::kReels; ++i) {
      const float y = Offset(slots, i);
      // Reel 2's symbol is at 0, where it may already rest before it moves; demanding a turn first
      // keeps that from counting as settled.
      if (y > targets[i] + 1.0f) spun[i] = true;  // at least one turn on its way
      // Exact equality is wanted: the reel must be set onto its symbol, not left a rounding error
      // beside it.
      if (spun[i] && settled[i] < 0 && y == targets[i]) settled[i] = frame;
    }
  }
  EXPECT_THAT(settled, ElementsAre(50, 75, 100));  // 1 s, 1.5 s, 2 s
  EXPECT_THAT(spun, ElementsAre(true, true, true));
}

TEST_F(SlotsTest, IdleLoopRespinsUntilStopRollLeavesTheReelsWhereTheyAre) {
  Slots& slots = MakeSlots();
  slots.StartRoll();
  EXPECT_GE(slots.BaseTime, 1.0f);
  EXPECT_LE(slots.BaseTime, 4.0f);
  EXPECT_EQ(slots.BaseTime, std::floor(slots.BaseTime));
  EXPECT_GE(slots.IntervalTime, 0.1f);
  EXPECT_LE(slots.IntervalTime, 1.0f);
  EXPECT_EQ(Offset(slots, 0), Offset(slots, 2));  // all three to one symbol
  // A positive ActionIndex marks a pending timer action, and a re-spin brings a larger one, so a
  // change tells that the loop has spun again.
  const int first = slots.ActionIndex;
  EXPECT_GT(first, 0);
  // The re-spin comes at most 4 + 3 + 4 seconds later.
  for (int i = 0; i < 560 && slots.ActionIndex == first; ++i) Step(0.02);
  // The loop allows 560 frames, 11.2 s, a little over the 11 s limit.
  EXPECT_GT(slots.ActionIndex, first);
  EXPECT_FALSE(slots.RollTweener.empty());

  Step(0.5);  // in the middle of the new spin
  slots.StopRoll();
  EXPECT_LE(slots.ActionIndex, 0);
  EXPECT_TRUE(slots.RollTweener.empty());
  // Taken mid-spin, so the offsets need not lie on symbols; a tween or timer left alive would move
  // them during the wait that follows.
  const float stopped[] = {Offset(slots, 0), Offset(slots, 1), Offset(slots, 2)};
  for (int i = 0; i < 750; ++i) Step(0.02);  // 15 s: longer than any idle re-spin
  for (int i = 0; i < Slots::kReels; ++i) EXPECT_EQ(Offset(slots, i), stopped[i]) << i;
  EXPECT_LE(slots.ActionIndex, 0);
}

// ---- WheelRotator ----

class WheelTest : public MiniGamesTest {
 protected:
  // Eight parts make segments of 45 degrees, and the spin lasts 1 s, or 32 frames of kFrame.
  WheelRotator& MakeWheel() {
    WheelRotator& wheel = engine().CreateObject("Wheel").AddComponent<WheelRotator>();
    wheel.wheelTotalPart = 8;
    wheel.speedMultiplier = 3.0f;
    wheel.time = 1.0f;
    wheel.Clockwise = true;
    return wheel;
  }
  // 1/32 s frames keep the spin's clock exact.
  static constexpr double kFrame = 1.0 / 32.0;
};

TEST_F(WheelTest, SpinTurnsThroughTheStopAngleAndTicksEachSegment) {
  WheelRotator& wheel = MakeWheel();
  int stops = 0;
  std::vector<float> ticks;
  wheel.completeStopHandler = [&] { ++stops; };
  wheel.cursorTickHandler = [&](float degrees) { ticks.push_back(degrees); };
  wheel.StartSpin(2);
  EXPECT_TRUE(wheel.IsRotating());
  EXPECT_EQ(wheel.totalPart, 8);
  // 40 frames are 1.25 s, so the spin is over with time to spare, in which the stop handler must
  // not run again.
  for (int i = 0; i < 40; ++i) Step(kFrame);
  EXPECT_FALSE(wheel.IsRotating());
  EXPECT_EQ(stops, 1);
  // -1440 degrees: back at 0 (or 360), over segment 3.
  const float z = wheel.transform().localEulerAngles().z;
  EXPECT_NEAR(std::fmod(z + 360.0f, 360.0f), 0.0f, 1e-2f);
  EXPECT_EQ(wheel.SegmentOf(-1440.0f), 3);
  EXPECT_EQ(wheel.SegmentOf(WheelRotator::Wrap360(-1440.0f)), 3);
  // 45 degrees a frame over 31 frames of the spin: one boundary each.
  EXPECT_EQ(ticks.size(), 31u);
  for (float t : ticks) EXPECT_GT(t, 0.0f);
}

// Angles above 360 lose whole turns and negative ones gain them: 400 becomes 40, -30 becomes 330.
// The edge differs by sign: a positive whole turn stays 360, a negative one becomes 0.
TEST_F(WheelTest, AngleHelpersFollowTheirRules) {
  EXPECT_EQ(WheelRotator::Wrap360(360.0f), 360.0f);
  EXPECT_EQ(WheelRotator::Wrap360(720.0f), 360.0f);
  EXPECT_EQ(WheelRotator::Wrap360(-360.0f), 0.0f);
  EXPECT_EQ(WheelRotator::Wrap360(-30.0f), 330.0f);
  EXPECT_EQ(WheelRotator::Wrap360(400.0f), 40.0f);
}

TEST_F(WheelTest, ASecondSpinRunsAlongsideTheFirstAndCounterClockwiseMirrors) {
  WheelRotator& wheel = MakeWheel();
  wheel.speedMultiplier = 0.0f;
  int stops = 0;
  wheel.completeStopHandler = [&] { ++stops; };
  wheel.StartSpin(2);
  for (int i = 0; i < 8; ++i) Step(kFrame);
  // This is 0.25 s into the first spin of 1 s. The second does not replace it: both run to their
  // end within the next 40 frames and each calls the stop handler.
  wheel.StartSpin(2);
  for (int i = 0; i < 40; ++i) Step(kFrame);
  EXPECT_EQ(stops, 2);

  WheelRotator& mirrored = MakeWheel();
  mirrored.speedMultiplier = 0.0f;
  mirrored.Clockwise = false;
  mirrored.StartSpin(1);  // a = 45: turns -315, shown as +315
  for (int i = 0; i < 40; ++i) Step(kFrame);
  EXPECT_NEAR(mirrored.transform().localEulerAngles().z, 315.0f, 1e-2f);

  std::vector<std::string> errors;
  // Added late, so the list holds just what the following call logs.
  engine().log().AddReceiver([&](const std::string& m, const std::string&, engine::LogLevel l) {
    if (l == engine::LogLevel::Error) errors.push_back(m);
  });
  mirrored.Spin(0, 0, 1);
  EXPECT_FALSE(mirrored.IsRotating());
  EXPECT_EQ(errors.size(), 1u);
}

// ---- CardTurnOver ----

TEST_F(MiniGamesTest, CardFlipIgnoresAFlipAskedForInItsFirstHalf) {
  engine::SceneObject& object = engine().CreateObject("Card");
  engine::SceneObject& front = engine().CreateObject("front", &object.transform());
  engine::SceneObject& back = engine().CreateObject("back", &object.transform());
  auto& card = object.AddComponent<CardTurnOver>();
  Step(0.02);  // Init: the back shows
  // A face turned 90 degrees about y stands edge-on and cannot be seen, so the angles tell which
  // side shows.
  EXPECT_NEAR(front.transform().localEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_NEAR(back.transform().localEulerAngles().y, 0.0f, 1e-3f);

  card.StartFront();
  Step(0.1);
  EXPECT_TRUE(card.busy());
  card.StartBack();  // ignored
  // One second is ample for the flip; had StartBack been queued instead of dropped, the card would
  // turn back.
  for (int i = 0; i < 50; ++i) Step(0.02);
  EXPECT_FALSE(card.busy());
  EXPECT_NEAR(front.transform().localEulerAngles().y, 0.0f, 1e-3f);
  EXPECT_NEAR(back.transform().localEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(card.mCardState, CardState::Back);  // flips leave the state alone

  card.StartBack();  // now idle: it runs
  for (int i = 0; i < 50; ++i) Step(0.02);
  EXPECT_NEAR(front.transform().localEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_NEAR(back.transform().localEulerAngles().y, 0.0f, 1e-3f);
}

// ---- PushfieldScratchCard ----

class ScratchWidgetTest : public MiniGamesTest {
 protected:
  void SetUp() override {
    MiniGamesTest::SetUp();
    Define({"ScratchCardCtrl.CostTicket", "ScratchCardCtrl.ScratchCardProgress"});
    // The widget must find this camera and hand it to the manager and the card, which the first
    // test checks.
    engine::SceneObject& view = engine().CreateObject("Camera_UI");
    camera = &view.AddComponent<engine::Camera>();
    engine::SceneObject& object = engine().CreateObject("Scratch");
    object.AddComponent<engine::RectTransform>().sizeDelta = {10.0f, 10.0f};
    card = &object.AddComponent<engine::ScratchCard>();
    card->coverSize = {10.0f, 10.0f};
    tracker = &object.AddComponent<engine::EraseProgressTracker>();
    manager = &object.AddComponent<engine::ScratchCardManager>();
    widget = &object.AddComponent<PushfieldScratchCard>();
    widget->ScratchCardManager = manager;
    widget->ScratchCard = card;
    widget->CardProgress = tracker;
    widget->CardName = "gold";
    widget->Complete = 0.8f;
    widget->CostTicketProgress = 0.1f;
    // The widget's start runs in this frame, so its references, name and marks have to be set
    // above.
    Step();
  }
  // Rows 0 to rows - 1 of the 10 x 10 cover scratched in one stroke.
  void ScratchRows(int rows) {
    // The stroke runs along y = half with a brush of radius half, covering y from 0 to rows. It
    // starts and ends 5 units outside the cover, which keeps the ends of the stroke off it: 9 rows
    // uncover 0.9 of the area.
    const float half = static_cast<float>(rows) / 2.0f;
    card->cover().Erase({-5.0f, half}, {15.0f, half}, engine::ScratchBrush{half, 0.0f});
  }

  engine::Camera* camera = nullptr;
  engine::ScratchCard* card = nullptr;
  engine::EraseProgressTracker* tracker = nullptr;
  engine::ScratchCardManager* manager = nullptr;
  PushfieldScratchCard* widget = nullptr;
};

TEST_F(ScratchWidgetTest, OneFrameScratchedPastBothMarksCallsCostTicketThenProgressOnce) {
  EXPECT_EQ(manager->MainCamera.get(), camera);
  EXPECT_EQ(card->camera.get(), camera);
  EXPECT_NE(widget->LuaManager, nullptr);
  EXPECT_EQ(CallCount(), 0);

  // 0.9 lies past both the 0.1 ticket mark and the 0.8 completion mark, and the two calls must
  // keep their order within one frame.
  ScratchRows(9);
  const int before = CallCount();
  Step();
  EXPECT_FLOAT_EQ(widget->currentProgress, 0.9f);
  EXPECT_THAT(CallNames(before),
              ElementsAre("ScratchCardCtrl.CostTicket", "ScratchCardCtrl.ScratchCardProgress"));
  EXPECT_EQ(CallArgCount(before), 0);
  EXPECT_EQ(CallArg(before + 1, 1), engine::Value("gold"));
  EXPECT_TRUE(widget->isCostTicket);
  EXPECT_TRUE(widget->isComplete);

  Steps(5);
  EXPECT_EQ(CallCount(), before + 2);  // once per card

  // Reset covers the card again and leaves the flags; the scripts clear them for a new card.
  widget->Reset();
  EXPECT_EQ(card->cover().progress(), 0.0);
  EXPECT_TRUE(widget->isComplete);
  // While a flag is set its call is not repeated, so both must be cleared for the calls to come
  // again.
  widget->isCostTicket = false;
  widget->isComplete = false;
  ScratchRows(2);  // 0.2: the ticket only
  Step();
  EXPECT_THAT(CallNames(before + 2), ElementsAre("ScratchCardCtrl.CostTicket"));
  // These rows include the two already cleared, so the total is 0.8, not 1.0: reaching the
  // completion mark exactly is enough.
  ScratchRows(8);
  Step();
  EXPECT_THAT(CallNames(before + 3), ElementsAre("ScratchCardCtrl.ScratchCardProgress"));
}

TEST_F(ScratchWidgetTest, SwitchesReachTheCardAndTheManagersCard) {
  widget->CanScratch(false);
  EXPECT_FALSE(card->InputEnabled);
  widget->EnableScript(true);
  // The manager sits on the same object as the card, so both switches can be read from this one
  // flag.
  EXPECT_TRUE(card->InputEnabled);
  widget->EnableScript(false);
  EXPECT_FALSE(card->InputEnabled);
}

// ---- CurveMoveTest ----

TEST_F(MiniGamesTest, FlyingCoinsArriveAtTheTargetAndAreReusedByTheNextFlight) {
  std::unique_ptr<engine::SceneObject> model = engine().CreateTemplate("Coin");
  engine().CreateObject("ef_coin_single", &model->transform());
  engine().CreateObject("ef_coin_reward", &model->transform()).SetActive(false);
  // Ownership passes to the engine here and `model` is empty afterwards, so the template is
  // reached through the returned reference.
  engine::SceneObject& coinTemplate = engine().AttachRoot(std::move(model), engine().activeScene());
  coinTemplate.SetActive(false);
  engine::SceneObject& goal = engine().CreateObject("Target");
  goal.transform().SetPosition({10.0f, 0.0f, 0.0f});
  auto& fly = engine().CreateObject("Fly").AddComponent<CurveMoveTest>();
  // Three coins 0.1 s apart, each flying 0.5 s, need less than the 1.2 s that 60 frames give.
  fly.waveCnt = 3;
  fly.time = 0.5f;
  fly.interval = 0.1f;
  fly.target = &goal;
  fly.coinTemplate = &coinTemplate;

  fly.flyCoin();
  for (int i = 0; i < 60; ++i) Step(0.02);
  std::vector<engine::SceneObject*> coins = fly.coins();
  ASSERT_EQ(coins.size(), 3u);
  for (engine::SceneObject* coin : coins) {
    ASSERT_NE(coin, nullptr);
    EXPECT_LT(engine::Vector3::Distance(coin->transform().position(), goal.transform().position()),
              1e-3f);
    // A coin in flight shows ef_coin_single; on arrival the two children swap.
    EXPECT_FALSE(coin->transform().Find("ef_coin_single")->sceneObject().activeSelf());
    EXPECT_TRUE(coin->transform().Find("ef_coin_reward")->sceneObject().activeSelf());
    EXPECT_EQ(coin->transform().parent(), &fly.transform());
  }
  EXPECT_FALSE(fly.flying());

  // The count and the copied coin list are compared after the second flight: new coins would
  // change one or both.
  const std::size_t objects = engine().objectCount();
  fly.flyCoin();
  // Restarted: every coin is reset before the first one flies again.
  EXPECT_FALSE(coins[2]->activeSelf());
  EXPECT_TRUE(coins[2]->transform().Find("ef_coin_single")->sceneObject().activeSelf());
  for (int i = 0; i < 60; ++i) Step(0.02);
  EXPECT_EQ(fly.coins(), coins);
  EXPECT_EQ(engine().objectCount(), objects);
}

}  // namespace
}  // namespace table_testing
