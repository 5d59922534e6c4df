/*
 * Checks components that show objects after a delay, a count-down text, and the class descriptions
 * registered for them. The delay tests set fields before the first frame, then step game time and
 * look at active flags just before and after each due moment. The count-down tests replace the
 * component's clock with a member variable, so the wall-clock second is set by hand and each
 * engine step only triggers an update. The last test reads the registry alone and steps no frames.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/meta/class_registry.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"
#include "ui/count_down.h"
#include "ui/delay.h"
#include "ui/multi_delay.h"
#include "ui/ui_toolkit_classes.h"

namespace {

// 0.05 has no exact binary form, so summed frames can land slightly under a target; RunUntil
// allows for this with its 1e-9 margin and avoids an extra frame.
constexpr double kFrame = 0.05;

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver([this](const std::string& message, const std::string&,
                                     engine::LogLevel) { lines.push_back(message); });
  }
  // Steps frames until `seconds` of game time have passed since the test began.
  void RunUntil(double seconds) {
    while (engine->time().time() + 1e-9 < seconds) engine->Step(kFrame);
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  engine::testing::TestEngine engine;
  std::vector<std::string> lines;
};

TEST_F(ToolkitTest, MultiDelayHidesAllAndShowsEachAfterItsDelay) {
  std::vector<engine::SceneObject*> objects;
  for (const char* name : {"A", "B", "C"}) objects.push_back(&engine->CreateObject(name));
  auto& multi = engine->CreateObject("Multi").AddComponent<MultiDelay>();
  multi.monos = objects;
  multi.delay_sceond_list = {0.2f, 0.5f, 1.0f};
  EXPECT_EQ(multi.Length(), 3u);

  struct Check {
    double time;
    std::vector<bool> active;
  };
  // The checks lie one frame before and two frames after each delay. Delays count from the start,
  // not from the previous object: the second appears by 0.60, although 0.2 + 0.5 would be 0.7.
  const std::vector<Check> checks = {
      {0.05, {false, false, false}}, {0.15, {false, false, false}}, {0.30, {true, false, false}},
      {0.45, {true, false, false}},  {0.60, {true, true, false}},   {0.95, {true, true, false}},
      {1.10, {true, true, true}},
  };
  for (const Check& check : checks) {
    RunUntil(check.time);
    std::vector<bool> active;
    for (engine::SceneObject* o : objects) active.push_back(o->activeSelf());
    EXPECT_EQ(active, check.active) << "at " << check.time;
  }
}

TEST_F(ToolkitTest, MultiDelayWithTooFewDelaysStopsAtTheFirstObjectWithoutOne) {
  std::vector<engine::SceneObject*> objects;
  for (const char* name : {"A", "B", "C"}) objects.push_back(&engine->CreateObject(name));
  auto& multi = engine->CreateObject("Multi").AddComponent<MultiDelay>();
  multi.monos = objects;
  multi.delay_sceond_list = {0.1f};
  RunUntil(0.5);
  EXPECT_TRUE(objects[0]->activeSelf());
  EXPECT_FALSE(objects[1]->activeSelf());
  // The list is worked through one object at a time: object 1 is hidden before its missing delay
  // is noticed, and object 2 is never reached, so it stays visible.
  EXPECT_TRUE(objects[2]->activeSelf());
  EXPECT_EQ(Count("MultiDelay: no delay for object 1 of 3"), 1);
}

TEST_F(ToolkitTest, MultiDelaySkipsAnObjectDestroyedWhileWaiting) {
  engine::SceneObject& kept = engine->CreateObject("Kept");
  engine::SceneObject& gone = engine->CreateObject("Gone");
  auto& multi = engine->CreateObject("Multi").AddComponent<MultiDelay>();
  // The object to be destroyed comes first, so the test would fail if its loss kept the later one
  // from being shown.
  multi.monos = {&gone, &kept};
  multi.delay_sceond_list = {0.3f, 0.3f};
  RunUntil(0.1);
  engine->Destroy(gone);
  RunUntil(0.6);
  EXPECT_TRUE(kept.activeSelf());
  // The reference to the destroyed object must not be used any more, so the check goes by name.
  EXPECT_EQ(engine->Find("Gone"), nullptr);
}

TEST_F(ToolkitTest, DelayHidesItsObjectThenShowsIt) {
  engine::SceneObject& object = engine->CreateObject("Panel");
  engine::SceneObject& child = engine->CreateObject("Child", &object.transform());
  // The component sits on the object it hides, so its wait has to go on while that object is
  // inactive. The child is affected only through its parent.
  object.AddComponent<Delay>().delayTime = 0.5f;

  RunUntil(0.05);
  EXPECT_FALSE(object.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  RunUntil(0.4);
  EXPECT_FALSE(object.activeSelf());
  RunUntil(0.7);
  EXPECT_TRUE(object.activeSelf());
  EXPECT_TRUE(child.activeInHierarchy());
}

class CountDownTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    engine::SceneObject& object = engine->CreateObject("Timer");
    text = &object.AddComponent<engine::Text>();
    text->text = "--";
    countDown = &object.AddComponent<CountDown>();
    // The clock is replaced before the first step, and the lambda reads wallClock at each call, so
    // At can move time by any number of seconds in one frame.
    countDown->clock = [this] { return wallClock; };
    engine->Step(kFrame);  // starts: finds the text
  }
  // One frame at the given wall-clock second.
  void At(std::int64_t second) {
    wallClock = second;
    engine->Step(kFrame);
  }

  // A start whose seconds field is not 0, so the display is updated at once.
  static constexpr std::int64_t kStart = 1700000017;
  std::int64_t wallClock = kStart;
  engine::Text* text = nullptr;
  CountDown* countDown = nullptr;
};

// The text shows the seconds left minus one: 3725 - 1 = 3724, which is 01:02:04. It therefore
// reads 00:00:00 for the whole last second, and the callback follows one second later, at +3725.
TEST_F(CountDownTest, HourMinuteSecondCountsDownAndEndsOnce) {
  ASSERT_EQ(countDown->txtCountDown, text);
  int ended = 0;
  countDown->SetCallback([&] { ++ended; });
  countDown->BeginCountDown(3725);
  EXPECT_TRUE(countDown->counting);
  EXPECT_EQ(Count("起始时间:" + CountDown::FormatDateTime(kStart) +
                  CountDown::FormatDefaultDateTime(kStart)),
            1);
  EXPECT_EQ(Count("终止时间:" + CountDown::FormatDateTime(kStart + 3725)), 1);

  struct Step {
    std::int64_t second;
    const char* shown;
  };
  // Repeated seconds check that a second frame within the same second leaves the text alone.
  const std::vector<Step> steps = {
      {kStart, "01:02:04"},     {kStart, "01:02:04"},        {kStart + 1, "01:02:03"},
      {kStart + 2, "01:02:02"}, {kStart + 3724, "00:00:00"}, {kStart + 3724, "00:00:00"},
  };
  for (const Step& s : steps) {
    At(s.second);
    EXPECT_EQ(text->text, s.shown) << "at +" << (s.second - kStart);
  }
  EXPECT_EQ(ended, 0);

  At(kStart + 3725);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(countDown->counting);
  EXPECT_EQ(text->text, "00:00:00");
  EXPECT_EQ(Count("...倒计时结束!"), 1);
  // Further frames past the end must neither run the callback again nor log the end a second time.
  At(kStart + 3726);
  At(kStart + 3727);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Count("...倒计时结束!"), 1);
}

TEST_F(CountDownTest, SecondOnlyShowsSecondsWithinTheMinute) {
  countDown->mode = COUNT_DOWN_MODE::MODE_SECOND_ONLY;
  countDown->BeginCountDown(125);
  struct Step {
    std::int64_t second;
    const char* shown;
  };
  // Whole minutes are dropped: at the start 124 left gives 124 % 60 = 04, and at +5 the remaining
  // 119 gives 59.
  const std::vector<Step> steps = {
      {kStart, "04"}, {kStart + 4, "00"}, {kStart + 5, "59"}, {kStart + 124, "00"}};
  for (const Step& s : steps) {
    At(s.second);
    EXPECT_EQ(text->text, s.shown) << "at +" << (s.second - kStart);
  }
}

TEST_F(CountDownTest, BeginningAgainRestartsWithTheNewEnd) {
  countDown->BeginCountDown(10);
  At(kStart + 3);
  EXPECT_EQ(text->text, "00:00:06");
  countDown->BeginCountDown(100);  // now kStart + 3: ends at kStart + 103
  At(kStart + 4);
  // 103 - 4 - 1 = 98 seconds, shown as 00:01:38. With the old end at +10 it would read 00:00:05.
  EXPECT_EQ(text->text, "00:01:38");
}

TEST(UiToolkitClasses, DescribesTheComponentsAndTheirFields) {
  engine::testing::TestEngine engine;
  RegisterUiToolkitClasses(engine->classes());
  struct Case {
    const char* name;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"MultiDelay", {"monos", "delay_sceond_list"}},
      {"Delay", {"delayTime"}},
      {"CountDown", {"txtCountDown", "counting", "mode"}},
  };
  for (const Case& c : cases) {
    const engine::ClassInfo* info = engine->classes().Find(c.name);
    // Stops the test before info is dereferenced if the class was not registered.
    ASSERT_NE(info, nullptr) << c.name;
    std::vector<std::string> names;
    for (const auto& field : info->fields) names.push_back(field.name);
    // Comparing vectors also fixes the order in which the fields are registered.
    EXPECT_EQ(names, c.fields) << c.name;
  }
}

}  // namespace
