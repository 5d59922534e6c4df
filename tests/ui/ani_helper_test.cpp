/*
 * Drives AniHelper's tween functions on the fixture's engine and compares scene objects, table
 * cells and materials with expected values as time moves on. A test starts a tween, steps the
 * engine with Frames(n), then reads the animated value, the handle's state or the tweener's count
 * of active tweens. A frame lasts 1/8 second, so a one-second tween takes 8 frames, and the frame
 * counts in the tests follow from this. Completion functions count into a local variable, which
 * tells a normal end from a kill, an early completion or a refused call.
 */
#include "ui/ani_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/render/material.h"
#include "platform/script/script_error.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui/device_vibration.h"
#include "ui_fixture.h"

namespace {

using engine::Vector3;

// The test framework builds a new fixture object per test, so the scene object, the element and
// the log of writes start fresh.
class AniHelperTest : public ui_testing::UiFixture {
 protected:
  // A table cell over a plain value, recording every value written.
  TableCell Cell() {
    // Both functions capture the fixture, so a tween made from this cell may run only while the
    // fixture lives.
    return TableCell{[this] { return element; },
                     [this](double v) {
                       // Storing the value as well as logging it lets a later read of the cell see
                       // the last write.
                       element = v;
                       written.push_back(v);
                     }};
  }
  AniHelper::Callback Counter(int& calls) {
    // The counter is held by reference and must outlive any tween that may still call it.
    return [&calls] { ++calls; };
  }

  engine::SceneObject& go = engine->CreateObject("go");
  engine::Value element;
  std::vector<double> written;
};

TEST_F(AniHelperTest, SmoothIntPassesWholeNumbersAndEndsExactlyOnTarget) {
  element = std::int64_t{10};
  int done = 0;
  const engine::TweenHandle handle =
      AniHelper::AniDoSmoothInt(*engine, Cell(), 20, 1.0f, Counter(done));
  EXPECT_TRUE(handle.IsActive());
  // One second is 8 frames; the 4 extra ones show that nothing is written past 20 and that
  // completion is not reported twice.
  Frames(12);
  ASSERT_FALSE(written.empty());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i], std::floor(written[i])) << "step " << i;
    EXPECT_GE(written[i], 10.0);
    EXPECT_LE(written[i], 20.0);
    if (i > 0) {
      // Equal neighbours are allowed, since two frames can give the same whole number.
      EXPECT_GE(written[i], written[i - 1]);
    }
  }
  EXPECT_GT(written.front(), 10.0);  // the default ease moves quickly at first
  EXPECT_EQ(written.back(), 20.0);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(handle.IsActive());
}

TEST_F(AniHelperTest, SmoothFloatReadsTextOfElementOne) {
  // The element holds text, so it has to be turned into a number before the tween can start from
  // it.
  element = std::string("1.5");
  AniHelper::AniDoSmoothFloat(*engine, Cell(), 3.5f, 0.5f);
  // One frame gives exactly one write. The tween needs 4 frames for its 0.5 seconds, so the later
  // 4 run one past the end.
  Frames(1);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_GT(written[0], 1.5);
  Frames(4);
  EXPECT_EQ(written.back(), 3.5);
}

TEST_F(AniHelperTest, AnElementThatIsNotAWholeNumberFailsTheTweenWhenItStarts) {
  struct Case {
    engine::Value value;
  };
  for (const Case& c : std::vector<Case>{{std::string("abc")}, {2.5}, {engine::Value()}}) {
    element = c.value;
    written.clear();
    int done = 0;
    // The call itself accepts the bad element: the value is read when the tween starts, and the
    // failure goes to the log instead of being thrown here.
    const engine::TweenHandle handle =
        AniHelper::AniDoSmoothInt(*engine, Cell(), 20, 1.0f, Counter(done));
    Frames(10);
    EXPECT_FALSE(handle.IsActive());
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(done, 0);
  }
  // The count runs over the whole loop, so three bad values give three entries.
  EXPECT_EQ(Count("tween getter failed", engine::LogLevel::Error), 3);
}

TEST_F(AniHelperTest, SmoothTextCountsOnTheWidget) {
  auto& text = go.AddComponent<engine::Text>();
  // The spaces check that the starting text may have blanks around its digits; the final text has
  // none.
  text.text = " 7 ";
  int done = 0;
  AniHelper::AniDoSmoothText(&text, 12, 0.5f, Counter(done));
  Frames(1);
  EXPECT_NE(text.text, " 7 ");
  Frames(4);
  EXPECT_EQ(text.text, "12");
  EXPECT_EQ(done, 1);
}

TEST_F(AniHelperTest, MissingObjectsAndRequiredFunctionsAreScriptErrorsThatStartNothing) {
  engine::Text* noText = nullptr;
  engine::SceneObject* none = nullptr;
  // Each call is wrapped in a function so that the loop below can run it alone and check the
  // active count after it. The three scale rows reach different overloads: three axes, x and z, or
  // one axis by Direction. They pass nullptr explicitly; leaving the function out, as the two-axis
  // scale test does, is accepted.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"move without object", [&] { AniHelper::move(none, 1, 2, 3, 1, true); }},
      {"rotate without object", [&] { AniHelper::rotate(none, 1, 2, 3, 1, true); }},
      {"path without object", [&] { AniHelper::DoPath(none, {Vector3(1, 0, 0)}, 1, 0); }},
      {"complete without object", [&] { AniHelper::AniDoComplete(none); }},
      {"colour without image", [&] { AniHelper::AniDoColor(&go, {}, {}, 1); }},
      {"scale (1) without function", [&] { AniHelper::AniDOScale(&go, 1, 2, 3, 1, nullptr); }},
      {"scale (3) without function", [&] { AniHelper::AniDOScale(&go, 1, 3, 1, nullptr); }},
      {"scale (5) without function",
       [&] { AniHelper::AniDOScale(&go, 1, 1, Direction::x, nullptr); }},
      {"smooth int without function",
       [&] { AniHelper::AniDoSmoothInt(*engine, Cell(), 1, 1, nullptr); }},
      {"smooth int without table",
       [&] { AniHelper::AniDoSmoothInt(*engine, TableCell{}, 1, 1, [] {}); }},
      {"smooth text without widget", [&] { AniHelper::AniDoSmoothText(noText, 1, 1, [] {}); }},
      {"blink with a non-material",
       [&] {
         // The first material is good and the second is null, so a tween left over from the first
         // would show up in the active count.
         AniHelper::AniDoMatAlphaYoyo(*engine, {std::make_shared<engine::Material>(), nullptr}, 1);
       }},
  };
  for (const auto& [name, call] : cases) {
    EXPECT_THROW(call(), engine::ScriptError) << name;
    EXPECT_EQ(tweener().activeCount(), 0) << name;
  }
}

TEST_F(AniHelperTest, CanvasFadeAndSliderValueStartNothingWithoutTheirComponent) {
  int done = 0;
  // The object has neither a CanvasGroup nor a Slider yet. Unlike a missing object, this is no
  // script error: the calls return without starting a tween, and the completion function is not
  // called.
  AniHelper::CanvasDoFade(&go, 0.0f, 0.5f, 0.0f, Counter(done));
  AniHelper::SliderDoValue(&go, 1.0f, 0.5f, Counter(done));
  EXPECT_EQ(tweener().activeCount(), 0);
  Frames(10);
  EXPECT_EQ(done, 0);

  auto& group = go.AddComponent<engine::CanvasGroup>();
  auto& slider = go.AddComponent<engine::Slider>();
  // A delay of 0.25 seconds and a fade of 0.5 end on frame 6; the slider has no delay and ends on
  // frame 4.
  AniHelper::CanvasDoFade(&go, 0.0f, 0.5f, 0.25f, Counter(done));
  AniHelper::SliderDoValue(&go, 1.0f, 0.5f, Counter(done));
  Frames(2);
  EXPECT_EQ(group.alpha(), 1.0f);   // still in its delay
  EXPECT_EQ(slider.value(), 0.5f);  // linear
  Frames(4);
  EXPECT_EQ(group.alpha(), 0.0f);
  // One completion per component; the two calls made before the components existed have added
  // none.
  EXPECT_EQ(done, 2);
}

TEST_F(AniHelperTest, OneAxisScaleStartsNothingForAnUnknownDirection) {
  struct Case {
    int direction;
    Vector3 end;
  };
  // 0, 1 and 2 scale x, y and z; 5 and -1 match no axis and must leave the scale at one.
  for (const Case& c : std::vector<Case>{
           {0, {3, 1, 1}}, {1, {1, 3, 1}}, {2, {1, 1, 3}}, {5, {1, 1, 1}}, {-1, {1, 1, 1}}}) {
    // The row before may have left another scale behind, and the end vectors assume a start at
    // one.
    go.transform().SetLocalScale(Vector3::one());
    int done = 0;
    AniHelper::AniDOScale(&go, 3.0f, 0.5f, static_cast<Direction>(c.direction), Counter(done));
    Frames(5);
    EXPECT_EQ(go.transform().localScale(), c.end) << c.direction;
    // An end of one marks the rows in which no tween may start, so no completion is expected
    // there.
    EXPECT_EQ(done, c.end == Vector3::one() ? 0 : 1) << c.direction;
  }
}

TEST_F(AniHelperTest, TwoAxisScaleTweensXAndZAndLeavesY) {
  AniHelper::AniDOScale(&go, 2.0f, 4.0f, 0.5f);
  Frames(2);
  // Halfway through, y is changed by hand while x and z keep their current values. A tween that
  // wrote the whole vector would overwrite the 7.
  go.transform().SetLocalScale(
      {go.transform().localScale().x, 7.0f, go.transform().localScale().z});
  Frames(3);
  EXPECT_EQ(go.transform().localScale(), Vector3(2, 7, 4));
}

TEST_F(AniHelperTest, EasesAndSpacesOfTheMoves) {
  struct Case {
    const char* name;
    std::function<engine::TweenHandle()> start;
    // The curve the function should use; the expected position is computed from it.
    engine::Ease ease;
  };
  const std::vector<Case> cases = {
      {"move", [&] { return AniHelper::move(&go, 8, 0, 0, 1, true); }, engine::Ease::Linear},
      {"moveEase", [&] { return AniHelper::moveEase(&go, 8, 0, 0, 1, true); },
       engine::Ease::InOutSine},
      {"ResultMoveEase", [&] { return AniHelper::ResultMoveEase(&go, 8, 0, 0, 1); },
       engine::Ease::OutQuint},
      {"OutBackMove", [&] { return AniHelper::OutBackMove(&go, 8, 0, 0, true, 1); },
       engine::Ease::OutBack},
  };
  for (const Case& c : cases) {
    go.transform().SetLocalPosition(Vector3::zero());
    c.start();
    Frames(2);  // a quarter of the way
    // With OutQuint a quarter of the time gives 1 - 0.75^5 = 0.7627, so x is about 6.1, while the
    // linear move is at 2. This early point tells the curves apart, which the end position cannot
    // do.
    EXPECT_FLOAT_EQ(go.transform().localPosition().x, 8.0f * engine::EaseValue(c.ease, 0.25f))
        << c.name;
    // These complete the 8 frames, so no tween is left to disturb the next row's start at zero.
    Frames(6);
    EXPECT_EQ(go.transform().localPosition(), Vector3(8, 0, 0)) << c.name;
  }
}

TEST_F(AniHelperTest, CompleteJumpsMovesToTheirEndWithoutCompletionFunctions) {
  int done = 0;
  const engine::TweenHandle moving = AniHelper::move(&go, 4, 5, 6, 2, true, Counter(done));
  AniHelper::scale(&go, 2, 2, 2, 2, true, Counter(done));
  // Only 2 of 16 frames have passed, so both tweens are well short of their ends.
  Frames(2);
  ASSERT_NE(go.transform().localPosition(), Vector3(4, 5, 6));
  AniHelper::AniDoComplete(&go);
  // No frame runs in between: the jump happens inside the call.
  EXPECT_EQ(go.transform().localPosition(), Vector3(4, 5, 6));
  EXPECT_EQ(go.transform().localScale(), Vector3(2, 2, 2));
  EXPECT_FALSE(moving.IsActive());
  // Longer than the 14 frames the tweens had left, so a completion function still waiting to run
  // would be counted.
  Frames(20);
  EXPECT_EQ(done, 0);
}

TEST_F(AniHelperTest, ControlsReachEveryTweenOnTheTransform) {
  // 8 units in 8 frames at a linear pace is one unit per frame, so x reads as the number of frames
  // moved forward.
  AniHelper::move(&go, 8, 0, 0, 1, true);
  Frames(4);
  // The pause holds x at 4 for two frames; play then goes on from there to 6.
  AniHelper::AniDOPause(&go);
  Frames(2);
  EXPECT_EQ(go.transform().localPosition().x, 4.0f);
  AniHelper::AniDOPlay(&go);
  Frames(2);
  EXPECT_EQ(go.transform().localPosition().x, 6.0f);
  // Back runs the tween towards its start, from 6 to 5, and flip turns the direction round again,
  // to 6.
  AniHelper::AniDOBack(&go);
  Frames(1);
  EXPECT_EQ(go.transform().localPosition().x, 5.0f);
  AniHelper::AniDOFlip(&go);
  Frames(1);
  EXPECT_EQ(go.transform().localPosition().x, 6.0f);
  AniHelper::AniDORestart(&go);
  // Restart returns x to the start at once, without waiting for a frame.
  EXPECT_EQ(go.transform().localPosition().x, 0.0f);
}

TEST_F(AniHelperTest, KillStopsWithoutCompleting) {
  int done = 0;
  std::vector<engine::TweenHandle> handles = {
      AniHelper::move(&go, 8, 0, 0, 1, true, Counter(done)),
      AniHelper::scale(&go, 2, 2, 2, 1, true, Counter(done))};
  const engine::TweenHandle rotating = AniHelper::rotate(&go, 0, 90, 0, 1, true, Counter(done));
  Frames(2);
  AniHelper::AniDOKillTable(handles);
  AniHelper::AniDOKill(rotating);
  AniHelper::AniDOKill(engine::TweenHandle());  // an empty handle does nothing
  Frames(10);
  // The move stood at 2 after two frames, and a kill leaves it there, while AniDoComplete would
  // have taken it to 8.
  EXPECT_EQ(go.transform().localPosition().x, 2.0f);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tweener().activeCount(), 0);
}

TEST_F(AniHelperTest, ColourIsSetAtOnceThenTweened) {
  auto& image = go.AddComponent<engine::Image>();
  AniHelper::AniDoColor(&go, engine::Color(1, 0, 0, 1), engine::Color(0, 0, 1, 1), 0.5f);
  // No frame has run yet, so the start colour is set by the call and not by the first step.
  EXPECT_EQ(image.color, engine::Color(1, 0, 0, 1));
  Frames(4);
  EXPECT_EQ(image.color, engine::Color(0, 0, 1, 1));
}

TEST_F(AniHelperTest, MaterialBlinkingGivesOneHandlePerMaterialAndRaisesTheQueueWhenFaint) {
  auto first = std::make_shared<engine::Material>();
  auto second = std::make_shared<engine::Material>();
  // The alpha of 0.3 must give way to 1 when the blink starts, while red, green and blue stay.
  first->SetColor(engine::Color(0.2f, 0.4f, 0.6f, 0.3f));
  // Different queues show that each material is raised from its own base, 3000 to 3001 and 2450 to
  // 2451.
  first->renderQueue = 3000;
  second->renderQueue = 2450;
  const std::vector<engine::TweenHandle> handles =
      AniHelper::AniDoMatAlphaYoyo(*engine, {first, second}, 1.0f);
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_EQ(first->color(), engine::Color(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_EQ(second->color().a, 1.0f);

  // Both flags must end up true. Without them the queue check would also pass if alpha stayed on
  // one side of 0.4 for the whole run.
  bool sawRaised = false;
  bool sawDefault = false;
  float lowest = 1.0f;
  for (int frame = 0; frame < 40; ++frame) {
    Frames(1);
    for (const auto& [material, queue] : std::vector<std::pair<engine::Material*, int>>{
             {first.get(), 3000}, {second.get(), 2450}}) {
      const float alpha = material->color().a;
      lowest = std::min(lowest, alpha);
      // The expected queue follows from the alpha of the same frame, with 0.4 itself counting as
      // faint. Comparing with the base also shows that the raise is taken back and does not add up
      // from blink to blink.
      EXPECT_EQ(material->renderQueue, alpha <= 0.4f ? queue + 1 : queue) << "alpha " << alpha;
      (alpha <= 0.4f ? sawRaised : sawDefault) = true;
    }
  }
  EXPECT_TRUE(sawRaised);
  EXPECT_TRUE(sawDefault);
  EXPECT_EQ(lowest, 0.0f);  // the yoyo reaches transparent and comes back
  // The blink is still running after 40 frames, or 5 seconds, and is ended here by killing its
  // handles.
  EXPECT_TRUE(handles[0].IsActive());
  AniHelper::AniDOKillTable(handles);
  EXPECT_EQ(tweener().activeCount(), 0);
}

TEST_F(AniHelperTest, MaterialAlphaIsSetOrTweenedToThePercentage) {
  auto a = std::make_shared<engine::Material>();
  auto b = std::make_shared<engine::Material>();
  a->SetColor(engine::Color(0.5f, 0.25f, 1.0f, 1.0f));
  // 40 is a percentage and becomes alpha 0.4 at once, without a tween.
  AniHelper::SetMatAlpha({a, b}, 40);
  EXPECT_EQ(a->color(), engine::Color(0.5f, 0.25f, 1.0f, 0.4f));
  EXPECT_EQ(b->color().a, 0.4f);
  const auto handles = AniHelper::AniDoMatAlpha(*engine, {a, b}, 100, 0.5f);
  EXPECT_EQ(handles.size(), 2u);
  Frames(4);
  // Alpha has gone from 0.4 to 1, and the other channels are as they were.
  EXPECT_EQ(a->color(), engine::Color(0.5f, 0.25f, 1.0f, 1.0f));
  EXPECT_EQ(b->color().a, 1.0f);
}

TEST_F(AniHelperTest, PathsEndAtTheirLastPoint) {
  int done = 0;
  // A delay of 4 frames and a path of 8 put the last point on frame 12.
  AniHelper::DoPath(&go, {Vector3(2, 0, 0), Vector3(2, 2, 0)}, 1.0f, 0.5f, Counter(done));
  Frames(4);
  EXPECT_EQ(go.transform().position(), Vector3::zero());  // delayed
  Frames(8);
  EXPECT_EQ(go.transform().position(), Vector3(2, 2, 0));
  EXPECT_EQ(done, 1);
  // This path sets out from (2, 2, 0), where the first one ended.
  AniHelper::AniDoSmoothPath(&go, {Vector3(0, 0, 0), Vector3(-1, 1, 0)}, 0.5f);
  Frames(4);
  EXPECT_EQ(go.transform().localPosition(), Vector3(-1, 1, 0));
}

TEST_F(AniHelperTest, ShakeAndPunchComeBackToTheStart) {
  go.transform().SetLocalPosition(Vector3(1, 2, 3));
  int done = 0;
  AniHelper::shake(&go, 0.5f, false, Counter(done));
  Frames(1);
  EXPECT_NE(go.transform().localPosition(), Vector3(1, 2, 3));
  // Three more frames end the 0.5 second shake, so the two effects do not overlap and the last
  // position check covers both.
  Frames(3);
  AniHelper::punch(&go, 0, 1, 0, 0.5f, true, Counter(done));
  Frames(4);
  EXPECT_EQ(go.transform().localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(done, 2);
}

TEST_F(AniHelperTest, ShakePhoneUsesTheDeviceVibrationWhenThereIsOne) {
  AniHelper::ShakePhone(*engine);  // none installed: nothing happens
  // Counts the calls in place of a real device.
  struct Motor : DeviceVibration {
    int count = 0;
    void Vibrate() override { ++count; }
  };
  auto motor = std::make_shared<Motor>();
  // The test keeps its own shared pointer to the motor so that it can read the count afterwards.
  engine->SetService<DeviceVibration>(motor);
  AniHelper::ShakePhone(*engine);
  EXPECT_EQ(motor->count, 1);
}

}  // namespace
