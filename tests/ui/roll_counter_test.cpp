/*
 * Tests two counters that roll a number towards a target and show it as text: RollNum on a Text
 * and RollingNumber, with a dollar sign, on a TextMesh. A roll method stores the start, target,
 * pace and completion function, and the frames that follow, 1/8 second each, advance the value and
 * rewrite the text. In a roll that rises to its target, completion comes one frame after the
 * target is first shown, which is why many tests step one frame more than the duration needs.
 * Stopping, setting a value and jumping to the end differ in what they do with the pending
 * completion function.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/text.h"
#include "ui/roll_num.h"
#include "ui/rolling_number.h"
#include "ui_fixture.h"

namespace {

using ::testing::ElementsAre;

// Members are built in the order they are declared, so the object and its Text exist before
// RollNum is added.
class RollCounterTest : public ui_testing::UiFixture {
 protected:
  std::function<void()> Counter(int& calls) {
    return [&calls] { ++calls; };
  }

  engine::SceneObject& display = engine->CreateObject("display");
  engine::Text& text = display.AddComponent<engine::Text>();
  RollNum& roll = display.AddComponent<RollNum>();
};

TEST_F(RollCounterTest, RollByTimeRisesLinearlyAndCompletesOnce) {
  int done = 0;
  roll.RollByTime(0, 1000, 2.0f, Counter(done));
  EXPECT_TRUE(roll.IsRolling());
  EXPECT_EQ(text.text, "");  // the first step shows the first value
  std::vector<std::string> shown;
  for (int frame = 0; frame < 16; ++frame) {
    Frames(1);
    shown.push_back(text.text);
  }
  // 500 per second, 62.5 per frame, to the nearest whole number.
  EXPECT_EQ(shown[0], "63");
  EXPECT_EQ(shown[7], "500");
  EXPECT_EQ(shown[11], "750");
  EXPECT_EQ(shown[15], "1,000");
  // Frame 16 shows the target, but the roll is not over until the next step.
  EXPECT_EQ(done, 0);
  Frames(1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(roll.IsRolling());
  EXPECT_EQ(roll.GetCurrentValue(), 1000.0);
  Frames(10);
  EXPECT_EQ(done, 1);
}

TEST_F(RollCounterTest, RollByTimeAccStartsFromRest) {
  int done = 0;
  roll.RollByTimeAcc(0, 1000, 2.0f, Counter(done));
  Frames(8);
  // From rest with constant acceleration the distance grows with the square of time: half the time
  // gives a quarter of 1000.
  EXPECT_EQ(text.text, "250");
  Frames(8);
  EXPECT_EQ(text.text, "1,000");
  Frames(1);
  EXPECT_EQ(done, 1);
}

TEST_F(RollCounterTest, RollBySpeedUsesUnitsPerSecond) {
  roll.RollBySpeed(100, 300, 400.0f, nullptr);
  // 400 per second is 50 per frame, so two frames lead from 100 to 200.
  Frames(2);
  EXPECT_EQ(text.text, "200");
  Frames(2);
  EXPECT_EQ(text.text, "300");
  Frames(1);
  EXPECT_FALSE(roll.IsRolling());
}

TEST_F(RollCounterTest, AStartAboveTheTargetEndsOnTheFirstStep) {
  int done = 0;
  roll.RollByTime(500, 100, 1.0f, Counter(done));
  // The value is already past the target, so the first step shows 100 and completes without
  // rolling down.
  Frames(1);
  EXPECT_EQ(text.text, "100");
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(roll.IsRolling());
}

TEST_F(RollCounterTest, ARollOverNoTimeEndsAtTheTarget) {
  int done = 0;
  roll.RollByTime(0, 800, 0.0f, Counter(done));
  // Two frames are enough to show the target and complete, even with a duration of zero.
  Frames(2);
  EXPECT_EQ(text.text, "800");
  EXPECT_EQ(done, 1);
}

TEST_F(RollCounterTest, StopKeepsTheCompletionFunctionForStopToEnd) {
  int done = 0;
  roll.RollByTime(0, 1000, 2.0f, Counter(done));
  Frames(4);
  roll.Stop();
  EXPECT_FALSE(roll.IsRolling());
  const std::string stopped = text.text;
  EXPECT_EQ(stopped, "250");
  Frames(4);
  EXPECT_EQ(text.text, stopped);
  // The target survives Stop, so the jump to the end still works. The completion function is kept
  // as well, and the StopToEnd below can run it.
  roll.StopToEndWithoutCallback();
  EXPECT_EQ(text.text, "1,000");
  EXPECT_EQ(done, 0);
  roll.StopToEnd();
  EXPECT_EQ(done, 1);
  roll.StopToEnd();
  EXPECT_EQ(done, 1);  // cleared by the call
}

TEST_F(RollCounterTest, SetValueStopsAndShowsWithoutCompleting) {
  int done = 0;
  roll.RollByTime(0, 1000, 2.0f, Counter(done));
  Frames(2);
  roll.SetValue(1234567);
  EXPECT_EQ(text.text, "1,234,567");
  EXPECT_EQ(roll.GetValue(), 1234567);
  EXPECT_FALSE(roll.IsRolling());
  roll.thousandComma = false;
  roll.SetValue(-42);
  EXPECT_EQ(text.text, "-42");
  Frames(4);
  EXPECT_EQ(done, 0);
}

TEST_F(RollCounterTest, ARollStartedByTheCompletionFunctionKeepsItsOwnFunction) {
  int second = 0;
  // The first roll takes 2 frames and completes on frame 3, where it starts the second, which
  // completes on frame 6. If the stored function were cleared after the call instead of before it,
  // the second roll's function would be lost.
  roll.RollByTime(0, 10, 0.25f, [&] { roll.RollByTime(10, 20, 0.25f, Counter(second)); });
  Frames(6);
  EXPECT_EQ(text.text, "20");
  EXPECT_EQ(second, 1);
}

TEST_F(RollCounterTest, AutoScaleFollowsTheLengthOfTheNumber) {
  struct Case {
    std::int64_t value;
    float scale;
  };
  roll.autoScale = true;
  roll.maxLengthLarge = 5;
  roll.scaleSmall = 0.8f;
  roll.scaleLarge = 1.0f;
  // Separators count towards the length: 12,345 has 6 characters, more than 5, and gets the small
  // scale, while 9,999 has exactly 5 and keeps the large one. The values alternate, so the scale
  // must also grow back.
  for (const Case& c :
       std::vector<Case>{{12345, 0.8f}, {9999, 1.0f}, {123456789, 0.8f}, {0, 1.0f}}) {
    roll.SetValue(c.value);
    EXPECT_EQ(display.transform().localScale(), engine::Vector3(c.scale, c.scale, 1.0f)) << c.value;
  }
}

TEST_F(RollCounterTest, ColourStatesAndRawText) {
  roll.SetDisableState();
  EXPECT_EQ(text.color, engine::Color(0.5f, 0.5f, 0.5f, 1.0f));
  roll.SetEnableState();
  EXPECT_EQ(roll.GetColor(), engine::Color::white());
  // Raw text is shown as given, without number formatting.
  roll.SetText("abc");
  EXPECT_EQ(roll.text(), "abc");
  roll.SetSeparator(true);
  EXPECT_TRUE(roll.seperator);
}

TEST_F(RollCounterTest, ADestroyedDisplayIsFoundAgainOnTheNextRoll) {
  engine->Destroy(text);
  // A frame passes so that the Text is gone before the counter is used again.
  Frames(1);
  roll.SetValue(5);  // no display: nothing to show, nothing breaks
  EXPECT_EQ(roll.text(), "");
  auto& replacement = display.AddComponent<engine::Text>();
  // Starting a roll looks for a display again and finds the new one. 0.125 seconds is a single
  // frame, and the second lets the roll end.
  roll.RollByTime(0, 10, 0.125f, nullptr);
  Frames(2);
  EXPECT_EQ(replacement.text, "10");
}

class RollingNumberTest : public ui_testing::UiFixture {
 protected:
  engine::SceneObject& display = engine->CreateObject("display");
  engine::TextMesh& mesh = display.AddComponent<engine::TextMesh>();
  RollingNumber& roll = display.AddComponent<RollingNumber>();
};

TEST_F(RollingNumberTest, ShowsADollarAndCallsTheChangeFunctionOnlyOnChange) {
  std::vector<std::string> before;
  // Records the text as it is at the moment of the call.
  roll.SetCallbackOnChange([&] { before.push_back(mesh.text); });
  roll.SetValue(1234);
  EXPECT_EQ(mesh.text, "$1,234");
  roll.SetValue(1234);
  roll.SetCurrentValue(1234.2);  // the same whole number
  // The target is still 1234, so jumping to it changes nothing on show and adds no call.
  roll.StopToEndWithoutCallback();
  roll.SetValue(1235);
  // Called before the text changes, so it sees the old text.
  EXPECT_THAT(before, ElementsAre("", "$1,234"));
  EXPECT_EQ(roll.text(), "$1,235");
  roll.thousandComma = false;
  roll.SetValue(9876543);
  EXPECT_EQ(mesh.text, "$9876543");
}

TEST_F(RollingNumberTest, CurrentValueIsWrittenWithoutTouchingTheText) {
  roll.SetValue(10);
  roll.SetCurrentValue(99.0);
  EXPECT_EQ(roll.CurrentValue(), 99.0);
  EXPECT_EQ(mesh.text, "$10");
  // The roll counts from its own start of 0; going on from 99 would show a far larger number.
  roll.RollBySpeed(0, 200, 100.0f, nullptr);  // the current value is left at 99
  Frames(1);
  EXPECT_EQ(mesh.text, "$13");  // 0 + 100 x 0.125 = 12.5, rounded away from zero
}

TEST_F(RollingNumberTest, AutoScaleCountsTheNumberWithoutTheDollar) {
  roll.autoScale = true;
  roll.maxLengthLarge = 5;
  roll.scaleSmall = 0.5f;
  roll.scaleLarge = 2.0f;
  roll.SetValue(1234);  // "1,234" is 5 characters, "$1,234" 6
  EXPECT_EQ(display.transform().localScale(), engine::Vector3(2.0f, 2.0f, 1.0f));
  // 12,345 has 6 characters and exceeds the limit of 5, so the small scale applies.
  roll.SetValue(12345);
  EXPECT_EQ(display.transform().localScale(), engine::Vector3(0.5f, 0.5f, 1.0f));
}

TEST_F(RollingNumberTest, TemplateCopiesKeepTheSettingsAndTheirOwnDisplay) {
  // Made after the classes were described, so the copy knows them.
  engine::SceneObject& original = engine->CreateObject("original");
  auto& originalMesh = original.AddComponent<engine::TextMesh>();
  auto& settings = original.AddComponent<RollingNumber>();
  settings.autoScale = true;
  settings.maxLengthLarge = 3;
  settings.scaleSmall = 0.25f;
  settings.thousandComma = false;
  engine::SceneObject& copy = engine->Instantiate(original);
  auto* copied = copy.GetComponent<RollingNumber>();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->autoScale);
  EXPECT_EQ(copied->maxLengthLarge, 3);
  EXPECT_EQ(copied->scaleSmall, 0.25f);
  EXPECT_FALSE(copied->thousandComma);
  // The reference must lead to the copy's own mesh. If it still led to the original's, the value
  // set below would appear there, which the last check rules out.
  EXPECT_EQ(copied->textComp, copy.GetComponent<engine::TextMesh>());
  copied->SetValue(1000);
  EXPECT_EQ(copy.GetComponent<engine::TextMesh>()->text, "$1000");
  EXPECT_EQ(originalMesh.text, "");
}

}  // namespace
