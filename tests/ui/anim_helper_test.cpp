/*
 * Checks AnimHelper's tweens, and the start of ValueTweenHelper's, by stepping the fixture's
 * engine in frames of 1/8 second and reading the animated component or the values passed to a step
 * function. Several tests chain OnStep or SetEase onto the returned handle, which has to happen
 * before the first frame to affect the whole tween. Where no other ease is set, the number tweens
 * follow OutQuad, 1 - (1 - t)^2, and the expected values are worked out from it. Wrong arguments
 * are expected to throw at the call, while unreadable text makes the tween fail once it starts.
 */
#include "ui/anim_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/render/sprite_renderer.h"
#include "platform/script/script_error.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui/value_tween_helper.h"
#include "ui_fixture.h"

namespace {

using engine::Vector3;
using ::testing::ElementsAre;

class AnimHelperTest : public ui_testing::UiFixture {
 protected:
  AnimHelper::Callback Counter(int& calls) {
    // Held by reference, so the counted variable must live as long as the tween can call this.
    return [&calls] { ++calls; };
  }

  engine::SceneObject& go = engine->CreateObject("go");
};

TEST_F(AnimHelperTest, CommaCounterReadsAndWritesGroupedNumbers) {
  auto& text = go.AddComponent<engine::Text>();
  text.text = "1,000";
  int done = 0;
  std::vector<std::string> shown;
  // The step function runs after the text has been written, so the first entry is the text of
  // frame 1.
  AnimHelper::DoSmoothNumTextWithComma(&text, 2500, 1.0f, Counter(done)).OnStep([&] {
    shown.push_back(text.text);
  });
  Frames(10);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "1,352");  // 1000 + 1500 x OutQuad(1/8) = 1351.5625, rounded
  EXPECT_EQ(text.text, "2,500");
  EXPECT_EQ(done, 1);
}

TEST_F(AnimHelperTest, CommaCounterRefusesTextThatIsNotAGroupedNumber) {
  auto& text = go.AddComponent<engine::Text>();
  // The list covers a sign, a leading space, a fraction, no characters at all and letters. None
  // counts as a grouped number, although AniHelper's text counter does accept spaces around its
  // digits.
  for (const char* bad : {"-1,000", " 1000", "1.5", "", "abc"}) {
    text.text = bad;
    int done = 0;
    AnimHelper::DoSmoothNumTextWithComma(&text, 2500, 0.5f, Counter(done));
    Frames(5);
    // A refused text stays as it was, even after the 4 frames the tween would have taken.
    EXPECT_EQ(text.text, bad);
    EXPECT_EQ(done, 0) << bad;
  }
  EXPECT_EQ(Count("tween getter failed", engine::LogLevel::Error), 5);
}

TEST_F(AnimHelperTest, NumberFormOfSmoothIntReportsEveryStep) {
  std::vector<int> steps;
  AnimHelper::DoSmoothInt(*engine, 0, 10, 0.5f, [&](int v) { steps.push_back(v); });
  Frames(6);
  // Times 10 these are 4.375, 7.5, 9.375 and 10, each rounded to the nearest whole number, with
  // 7.5 going up to 8. The two frames after the end add no step.
  EXPECT_THAT(steps, ElementsAre(4, 8, 9, 10));  // OutQuad: 0.4375, 0.75, 0.9375, 1
  EXPECT_THROW(AnimHelper::DoSmoothInt(*engine, 0, 10, 0.5f, nullptr), engine::ScriptError);
}

TEST_F(AnimHelperTest, SmoothFloatUpdateAttachesOnlyWhatIsGiven) {
  std::vector<float> steps;
  int done = 0;
  AnimHelper::DoSmoothFloatUpdate(
      *engine, 2.0f, 4.0f, 0.25f, [&](float v) { steps.push_back(v); }, Counter(done));
  // With both functions left out the tween must still run to its end and not try to call an empty
  // one.
  AnimHelper::DoSmoothFloatUpdate(*engine, 0.0f, 1.0f, 0.25f);
  Frames(3);
  // The range is 2 wide, so the first of the two frames gives 2 + 2 x 0.75 = 3.5.
  EXPECT_THAT(steps, ElementsAre(3.5f, 4.0f));  // OutQuad(0.5) = 0.75
  EXPECT_EQ(done, 1);
  EXPECT_EQ(tweener().activeCount(), 0);
}

TEST_F(AnimHelperTest, ScaleLoopRepeatsByTheLoopRule) {
  struct Case {
    // Number of passes, where 0 counts as 1 and a negative number repeats without end.
    int loopCnt;
    float at1, at2, at3;  // scale after 1, 2 and 3 seconds
    // Completions after 8, 23 and 24 frames; the middle one is a single frame short of three
    // seconds.
    int doneAt1, doneBefore3, doneAt3;
  };
  const std::vector<Case> cases = {
      {0, 2, 2, 2, 1, 1, 1},
      {1, 2, 2, 2, 1, 1, 1},
      {3, 2, 1, 2, 0, 0, 1},  // there, back, there
      {-1, 2, 1, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    go.transform().SetLocalScale(Vector3::one());
    int done = 0;
    const engine::TweenHandle handle =
        AnimHelper::DoScaleLoop(&go, 2.0f, 1.0f, c.loopCnt, Counter(done));
    Frames(8);
    EXPECT_EQ(go.transform().localScale().x, c.at1) << c.loopCnt;
    EXPECT_EQ(done, c.doneAt1) << c.loopCnt;
    Frames(8);
    EXPECT_EQ(go.transform().localScale().x, c.at2) << c.loopCnt;
    // Stopping at frame 23 shows that the three-pass loop does not complete early.
    Frames(7);
    EXPECT_EQ(done, c.doneBefore3) << c.loopCnt;
    Frames(1);
    EXPECT_EQ(go.transform().localScale(), Vector3(c.at3, c.at3, c.at3)) << c.loopCnt;
    EXPECT_EQ(done, c.doneAt3) << c.loopCnt;
    // Ten more seconds: a finished loop must not complete again, and the endless one must still be
    // active without a completion.
    Frames(80);
    EXPECT_EQ(done, c.doneAt3) << c.loopCnt;
    EXPECT_EQ(handle.IsActive(), c.loopCnt < 0) << c.loopCnt;
    // The endless tween has to stop before done goes out of scope, because its completion function
    // refers to it. The handle is const, so the kill goes through a copy that names the same
    // tween.
    engine::TweenHandle(handle).Kill();
  }
}

TEST_F(AnimHelperTest, SlideToShowsThePercentageRoundedUp) {
  struct Case {
    // A percentage; value is the slider position that belongs to it, so 37.5 goes with 0.375.
    float target;
    float value;
    const char* text;
  };
  auto& slider = go.AddComponent<engine::Slider>();
  auto& label = engine->CreateObject("label").AddComponent<engine::Text>();
  for (const Case& c : std::vector<Case>{
           {37.5f, 0.375f, "38%"}, {50.0f, 0.5f, "50%"}, {7.0f, 0.07f, "7%"}, {0.0f, 0.0f, "0%"}}) {
    // Starting from 0.2 makes the slider rise for some targets and fall for others.
    slider.SetValue(0.2f);
    int done = 0;
    AnimHelper::SlideTo(&slider, &label, c.target, 0.5f, Counter(done));
    Frames(1);
    // The label must match the slider on the way as well as at the end. Taking off 1e-4 before the
    // ceil removes float noise: 0.07f x 100 is slightly above 7 and would otherwise show as 8%,
    // while 37.5 still rounds up to 38.
    EXPECT_EQ(label.text,
              std::to_string(static_cast<int>(std::ceil(slider.value() * 100.0 - 1e-4))) + "%");
    Frames(4);
    EXPECT_FLOAT_EQ(slider.value(), c.value);
    EXPECT_EQ(label.text, c.text);
    EXPECT_EQ(done, 1);
  }
}

TEST_F(AnimHelperTest, DelayMoveIsSpeedBasedInWorldSpaceAndTimedLocally) {
  struct Case {
    bool isLocal;
    int framesToEnd;  // after the one-second delay
  };
  // World: 10 units at 2 per second are 5 seconds; local: 2 seconds.
  for (const Case& c : std::vector<Case>{{false, 40}, {true, 16}}) {
    go.transform().SetLocalPosition(Vector3::zero());
    int done = 0;
    AnimHelper::DelayMove(&go, Vector3(10, 0, 0), 2.0f, 1.0f, c.isLocal, Counter(done));
    // The one-second delay is 8 frames, during which the object must not move.
    Frames(8);
    EXPECT_EQ(go.transform().position(), Vector3::zero()) << c.isLocal;
    // Stopping one frame short and then stepping once more pins the end to an exact frame.
    Frames(c.framesToEnd - 1);
    EXPECT_LT(go.transform().position().x, 10.0f) << c.isLocal;
    EXPECT_EQ(done, 0) << c.isLocal;
    Frames(1);
    EXPECT_EQ(go.transform().position(), Vector3(10, 0, 0)) << c.isLocal;
    EXPECT_EQ(done, 1) << c.isLocal;
  }
}

TEST_F(AnimHelperTest, ScrollToXHoldsYAtItsValueAtTheCall) {
  auto& content = go.AddComponent<engine::RectTransform>();
  content.SetAnchoredPosition({5.0f, 7.0f});
  // Another tween pulls y away on every frame; it runs before the scroll.
  engine::RectTransform* rect = &content;
  // Both tweens last 8 frames, so y is pulled off in each of them. A scroll that wrote x alone
  // would let y drift to 100.
  tweener().To([rect] { return rect->anchoredPosition().y; },
               [rect](float y) {
                 rect->SetAnchoredPosition({rect->anchoredPosition().x, y});
               },
               100.0f, 1.0f);
  int done = 0;
  // A linear ease set before the first frame makes x easy to predict: 95 / 8 = 11.875 per frame,
  // so 52.5 on frame 4.
  AnimHelper::ScrollToX(&content, 100.0f, 1.0f, Counter(done)).SetEase(engine::Ease::Linear);
  for (int frame = 1; frame <= 8; ++frame) {
    Frames(1);
    EXPECT_EQ(content.anchoredPosition().y, 7.0f) << frame;
    EXPECT_EQ(content.anchoredPosition().x, 5.0f + 95.0f * frame / 8.0f) << frame;
  }
  EXPECT_EQ(done, 1);
}

TEST_F(AnimHelperTest, ScrollToYHoldsX) {
  auto& content = go.AddComponent<engine::RectTransform>();
  content.SetAnchoredPosition({5.0f, 7.0f});
  AnimHelper::ScrollToY(&content, -20.0f, 0.5f);
  Frames(2);
  // Halfway through, x is moved to 40 by hand; the following steps must put back the 5 it had at
  // the call.
  content.SetAnchoredPosition({40.0f, content.anchoredPosition().y});
  Frames(2);
  EXPECT_EQ(content.anchoredPosition(), engine::Vector2(5.0f, -20.0f));
}

TEST_F(AnimHelperTest, CanvasGroupFadeSetsItsDelayOnlyWhenPositive) {
  auto& group = go.AddComponent<engine::CanvasGroup>();
  // A negative delay acts like none: the fade starts at once and is halfway after 2 of its 4
  // frames.
  for (float delay : {-1.0f, 0.0f}) {
    group.SetAlpha(1.0f);
    AnimHelper::DoCanvasGroupFade(&group, 0.0f, 0.5f, delay).SetEase(engine::Ease::Linear);
    Frames(2);
    EXPECT_EQ(group.alpha(), 0.5f) << delay;
    // Finishes the fade, so that it cannot write over the alpha set next.
    Frames(2);
  }
  group.SetAlpha(1.0f);
  AnimHelper::DoCanvasGroupFade(&group, 0.0f, 0.5f, 0.5f);
  // These 4 frames are the delay; the fade itself takes the next 4.
  Frames(4);
  EXPECT_EQ(group.alpha(), 1.0f);
  Frames(4);
  EXPECT_EQ(group.alpha(), 0.0f);
}

TEST_F(AnimHelperTest, FadesAndSpriteColour) {
  auto& image = go.AddComponent<engine::Image>();
  auto& text = engine->CreateObject("label").AddComponent<engine::Text>();
  auto& sprite = engine->CreateObject("coin").AddComponent<engine::SpriteRenderer>();
  // One counter serves three tweens on three kinds of component, which all end on frame 4.
  int done = 0;
  AnimHelper::DoFade(&image, 0.25f, 0.5f, Counter(done));
  AnimHelper::DoFadeText(&text, 0.0f, 0.5f, Counter(done));
  AnimHelper::DoColor(&sprite, engine::Color(0, 1, 0, 1), 0.5f, Counter(done));
  Frames(4);
  EXPECT_EQ(image.color.a, 0.25f);
  EXPECT_EQ(text.color.a, 0.0f);
  EXPECT_EQ(sprite.color, engine::Color(0, 1, 0, 1));
  EXPECT_EQ(done, 3);
}

TEST_F(AnimHelperTest, SmoothPathNeedsItsFunctionAndHonoursTheEaseSwitch) {
  EXPECT_THROW(AnimHelper::DoSmoothPath(&go, {Vector3(1, 0, 0)}, 1, 0, true, nullptr),
               engine::ScriptError);
  EXPECT_THROW(AnimHelper::DoSmoothText(nullptr, 1, 1, [] {}), engine::ScriptError);
  // Caught by hand because the message is compared too, which EXPECT_THROW does not do.
  try {
    AnimHelper::DoSmoothInt(*engine, TableCell{}, 1, 1, [] {});
    ADD_FAILURE() << "no script error";
  } catch (const engine::ScriptError& e) {
    EXPECT_STREQ(e.what(), "AnimHelper.DoSmoothInt: the table is missing");
  }
  EXPECT_THROW(AnimHelper::ScrollToX(nullptr, 1, 1), engine::ScriptError);
  // None of the refused calls has left a tween behind.
  EXPECT_EQ(tweener().activeCount(), 0);
  int done = 0;
  const engine::TweenHandle handle =
      AnimHelper::DoSmoothPath(&go, {Vector3(4, 0, 0)}, 1.0f, 0.0f, false, Counter(done));
  Frames(4);
  EXPECT_FLOAT_EQ(go.transform().position().x, 2.0f);  // linear without the ease
  Frames(4);
  EXPECT_EQ(go.transform().position(), Vector3(4, 0, 0));
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(handle.IsActive());
}

TEST_F(AnimHelperTest, ValueTweenHelperLogsTheStartAndDrivesTheSetter) {
  using Com::Zq::Utils::ValueTweenHelper;
  float value = 0.5f;
  int reads = 0;
  // The comma expression counts the read and then returns the value. Both functions refer to
  // locals, which live past the end of the tween.
  ValueTweenHelper::To(
      *engine, [&] { return ++reads, value; }, [&](float v) { value = v; }, 2.5f, 0.5f);
  // This read happens inside the call, which logs the starting value as a warning.
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(Count("0.5", engine::LogLevel::Warning), 1);
  // Four frames step the value to 2.5, yet the getter runs just once in them: the steps work from
  // the start value and do not read it back.
  Frames(4);
  EXPECT_EQ(value, 2.5f);
  EXPECT_EQ(reads, 2);  // once more when the tween starts
  EXPECT_THROW(ValueTweenHelper::To(
                   *engine, nullptr, [](float) {}, 1, 1),
               engine::ScriptError);
  EXPECT_THROW(ValueTweenHelper::To(
                   *engine, [] { return 0.0f; }, nullptr, 1, 1),
               engine::ScriptError);
}

}  // namespace
