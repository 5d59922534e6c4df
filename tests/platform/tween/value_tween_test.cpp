/*
 * Exercises tweens that read a value through a getter and write it through a setter, for floats,
 * ints, vectors, colors and rotations. A tween reads its start value when it starts, not when it
 * is made, then writes once a frame and calls back on start, step and completion. The tests cover
 * delays, loops, speed-based durations and time scale by comparing the written values with
 * hand-computed ones. The last tests throw from setters, getters and callbacks and check the
 * fixture's record of logged errors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/tween/tweener.h"
#include "tween_fixture.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::SizeIs;

class ValueTweenTest : public TweenFixture {};

// Neither 0.3 nor 0.7 is exact in binary, so interpolating up to the end could miss 0.7 by a
// rounding step. The exact comparison requires the end value itself to be written.
TEST_F(ValueTweenTest, FloatReachesExactlyItsEndWithOneCompletion) {
  float value = 0.3f;
  int completions = 0;
  TweenHandle h =
      tweener().To([&] { return value; }, [&](float v) { value = v; }, 0.7f, 1.0f).OnComplete([&] {
        ++completions;
      });
  Frames(4);
  EXPECT_GT(value, 0.3f);
  EXPECT_LT(value, 0.7f);
  EXPECT_TRUE(h.IsActive());
  Frames(4);
  EXPECT_EQ(value, 0.7f);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(h.IsActive());
  // Further frames must neither complete the tween again nor write the value.
  Frames(4);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(value, 0.7f);
}

TEST_F(ValueTweenTest, ZeroDurationLandsOnTheEndOnTheFirstFrame) {
  int value = 3;
  int completions = 0;
  // Elapsed time over a duration of zero has no value, so the tween has to go straight to its end.
  // It still waits for the next frame to do so.
  tweener().To([&] { return value; }, [&](int v) { value = v; }, -4, 0.0f).OnComplete([&] {
    ++completions;
  });
  EXPECT_EQ(value, 3);  // nothing happens before the frame
  Frames(1);
  EXPECT_EQ(value, -4);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tweener().activeCount(), 0);
}

TEST_F(ValueTweenTest, DefaultEaseIsOutQuad) {
  float value = 0.0f;
  tweener().To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f);
  Frames(4);  // half way
  // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75, where a linear tween would give 0.5.
  EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(ValueTweenTest, IntStepsThroughRoundedWholeNumbersAndEndsExactly) {
  int value = 10;
  std::vector<int> seen;
  int completions = 0;
  tweener()
      .To([&] { return value; },
          [&](int v) {
            value = v;
            // The list records each write, including repeats: the first two frames give 10.625 and
            // 11.25, both rounded to 11.
            seen.push_back(v);
          },
          20, 1.0f)
      .SetEase(Ease::Linear)
      .OnComplete([&] { ++completions; });
  Frames(16, 1.0 / 16);
  std::vector<int> expected;
  // std::lround takes halves away from zero, so k = 4 gives 12.5 and then 13. Truncation, or
  // rounding halves to even, would give 12.
  for (int k = 1; k <= 16; ++k)
    expected.push_back(static_cast<int>(std::lround(10 + 10 * k / 16.0)));
  EXPECT_THAT(seen, ElementsAreArray(expected));
  EXPECT_EQ(value, 20);
  EXPECT_EQ(completions, 1);
}

TEST_F(ValueTweenTest, VectorColorAndRotationTweensReachTheirEnds) {
  Vector2 v2;
  Vector3 v3{1, 2, 3};
  Color c = Color::black();
  Quaternion q;
  // Kept in a variable so that the final rotation can be compared exactly with the same value.
  const Quaternion qEnd = Quaternion::Euler(0, 90, 0);
  auto& t = tweener();
  t.To([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2{4, -2}, 0.5f).SetEase(Ease::Linear);
  t.To([&] { return v3; }, [&](Vector3 v) { v3 = v; }, Vector3{-1, 0, 5}, 0.5f)
      .SetEase(Ease::Linear);
  t.To([&] { return c; }, [&](Color v) { c = v; }, Color(1, 0.5f, 0, 0), 0.5f)
      .SetEase(Ease::Linear);
  t.To([&] { return q; }, [&](Quaternion v) { q = v; }, qEnd, 0.5f).SetEase(Ease::Linear);
  Frames(2);
  EXPECT_EQ(v2, (Vector2{2, -1}));
  EXPECT_EQ(v3, (Vector3{0, 1, 4}));
  // Black has an alpha of 1, so half way to 0 it is 0.5, like the red channel coming up from 0.
  EXPECT_EQ(c, Color(0.5f, 0.25f, 0, 0.5f));
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 45, 0)), 0.0f, 0.1f);
  Frames(2);
  EXPECT_EQ(v2, (Vector2{4, -2}));
  EXPECT_EQ(v3, (Vector3{-1, 0, 5}));
  EXPECT_EQ(c, Color(1, 0.5f, 0, 0));
  EXPECT_EQ(q, qEnd);
  EXPECT_EQ(t.activeCount(), 0);
}

TEST_F(ValueTweenTest, DelayHoldsTheStartAndReadsTheValueWhenItEnds) {
  float value = 0.0f;
  int starts = 0, steps = 0, completions = 0;
  tweener()
      .To([&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f)
      .SetEase(Ease::Linear)
      .SetDelay(0.5f)
      .OnStart([&] { ++starts; })
      .OnStep([&] { ++steps; })
      .OnComplete([&] { ++completions; });
  // The delay of 0.5 s is four frames, so three frames stay just inside it.
  Frames(3);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(steps, 0);
  value = 6.0f;  // changed during the delay: the tween starts from here
  Frames(1);
  EXPECT_EQ(starts, 1);
  // The frame that ends the delay starts the tween at progress 0, so it writes back the 6 it has
  // just read.
  EXPECT_EQ(value, 6.0f);
  Frames(4);
  // Half of the way from 6 to 10. Had the start been read on creation, this would be 5.
  EXPECT_FLOAT_EQ(value, 8.0f);
  Frames(4);
  EXPECT_EQ(value, 10.0f);
  EXPECT_EQ(starts, 1);
  // One step on the frame that ends the delay, then eight for the second of movement.
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(completions, 1);
}

TEST_F(ValueTweenTest, StartAndStepCallbacksWithoutDelay) {
  float value = 0.0f;
  std::vector<std::string> calls;
  tweener()
      .To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.5f)
      .OnStart([&] { calls.push_back("start"); })
      .OnStep([&] { calls.push_back("step"); })
      .OnComplete([&] { calls.push_back("complete"); });
  Frames(6);
  // Without a delay the first frame already moves the value, so 0.5 s makes four steps. The last
  // step comes before the completion, and the two extra frames add nothing.
  EXPECT_THAT(calls, ElementsAreArray({"start", "step", "step", "step", "step", "complete"}));
}

struct LoopCase {
  const char* name;
  int loops;
  LoopMode mode;
  // Values after each frame of 0.25 s (loop length 1 s, linear 0 -> 1); the frame count is
  // the list's length.
  std::vector<float> values;
  bool completes;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << c.name;
}

// TweenFixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second Test base.
class LoopTest : public TweenFixture, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopTest, PlaysTheLoopsInOrder) {
  const LoopCase& c = GetParam();
  float value = 0.0f;
  int completions = 0;
  TweenHandle h = tweener()
                      .To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f)
                      .SetEase(Ease::Linear)
                      .SetLoops(c.loops, c.mode)
                      .OnComplete([&] { ++completions; });
  std::vector<float> seen;
  // The steps of 0.25 s are exact in binary, so frames fall precisely on the loop ends and the
  // values can be compared exactly.
  for (std::size_t i = 0; i < c.values.size(); ++i) {
    engine->Step(0.25);
    seen.push_back(value);
  }
  EXPECT_THAT(seen, ElementsAreArray(c.values));
  EXPECT_EQ(completions, c.completes ? 1 : 0);
  EXPECT_EQ(h.IsActive(), !c.completes);
}

// A frame on the end of a loop already belongs to the next one: RestartTwice shows 0 at its fourth
// frame and reaches 1 only at its eighth, the end of the last loop. Under Yoyo both sides of the
// turn read 1. A repeated last value shows that the tween stays at rest, and -1 loops means
// endless.
INSTANTIATE_TEST_SUITE_P(
    Loops, LoopTest,
    ::testing::Values(
        LoopCase{"RestartTwice",
                 2,
                 LoopMode::Restart,
                 {0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 1, 1},
                 true},
        LoopCase{"YoyoTwice",
                 2,
                 LoopMode::Yoyo,
                 {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0},
                 true},
        LoopCase{"YoyoThrice",
                 3,
                 LoopMode::Yoyo,
                 {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f, 0.75f, 1},
                 true},
        LoopCase{"RestartEndless",
                 -1,
                 LoopMode::Restart,
                 {0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 0, 0.25f},
                 false},
        LoopCase{"YoyoEndless",
                 -1,
                 LoopMode::Yoyo,
                 {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f, 0.75f, 1, 0.75f},
                 false}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST_F(ValueTweenTest, EndlessLoopsNeverComplete) {
  float value = 0.0f;
  int completions = 0;
  TweenHandle h = tweener()
                      .To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.5f)
                      .SetLoops(-1, LoopMode::Yoyo)
                      .OnComplete([&] { ++completions; });
  // These frames make 50 s, or 100 loops of 0.5 s.
  Frames(400);
  EXPECT_TRUE(h.IsActive());
  EXPECT_EQ(completions, 0);
}

TEST_F(ValueTweenTest, SpeedBasedDurationIsDistanceOverSpeed) {
  Vector3 p{1, 0, 0};
  int completions = 0;
  // 10 units at 5 units per second: two seconds.
  TweenHandle h = tweener()
                      .To([&] { return p; }, [&](Vector3 v) { p = v; }, Vector3{1, 6, 8}, 5.0f)
                      .SetSpeedBased()
                      .SetEase(Ease::Linear)
                      .OnComplete([&] { ++completions; });
  // The distance depends on the start value, which is read when the tween starts, so the duration
  // is checked after one frame.
  Frames(1);
  EXPECT_DOUBLE_EQ(h.duration(), 2.0);
  Frames(7);
  // Eight frames make 1 s, half of the two, so y is half of 6. Seven more leave the tween one
  // frame short of its end.
  EXPECT_NEAR(p.y, 6.0f * 0.5f, 1e-5f);
  Frames(7);
  EXPECT_EQ(completions, 0);
  Frames(1);
  EXPECT_EQ(p, (Vector3{1, 6, 8}));
  EXPECT_EQ(completions, 1);
}

TEST_F(ValueTweenTest, TimeScaleZeroFreezesGameTimeTweensButNotUnscaledOnes) {
  float scaled = 0.0f, unscaled = 0.0f;
  int starts = 0;
  tweener()
      .To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 1.0f)
      .SetEase(Ease::Linear)
      .OnStart([&] { ++starts; });
  tweener()
      .To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1.0f, 1.0f)
      .SetEase(Ease::Linear)
      .SetUnscaledTime();
  // A scale of 0 stops game time while the engine still steps, so only the unscaled tween moves.
  ASSERT_TRUE(engine->time().SetTimeScale(0.0));
  Frames(4);
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_EQ(unscaled, 0.5f);
  ASSERT_TRUE(engine->time().SetTimeScale(1.0));
  Frames(4);
  EXPECT_EQ(scaled, 0.5f);
  EXPECT_EQ(unscaled, 1.0f);
  ASSERT_TRUE(engine->time().SetTimeScale(0.5));
  // Four frames at half speed are 0.25 s of game time, taking the value from 0.5 to 0.75.
  Frames(4);
  EXPECT_EQ(scaled, 0.75f);
}

TEST_F(ValueTweenTest, ThrowingSetterKillsOnlyThatTweenWithOneErrorLine) {
  int calls = 0;
  float other = 0.0f;
  int completions = 0;
  TweenHandle bad = tweener()
                        .To([] { return 0.0f; },
                            [&](float) {
                              // The first call succeeds, so the failure comes in the middle of a
                              // running tween. A count that stays at 2 shows that the setter is
                              // not tried again.
                              if (++calls == 2) throw std::runtime_error("widget gone");
                            },
                            1.0f, 1.0f)
                        .OnComplete([&] { ++completions; });
  TweenHandle good = tweener().To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f);
  Frames(8);
  EXPECT_FALSE(bad.IsActive());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(completions, 0);
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], ::testing::HasSubstr("widget gone"));
  // The other tween runs in the same frames and must reach its end despite the exception.
  EXPECT_EQ(other, 1.0f);
  EXPECT_FALSE(good.IsActive());
}

TEST_F(ValueTweenTest, ThrowingGetterKillsTheTweenAtItsStart) {
  int sets = 0;
  // The return type has to be written out, since a lambda that only throws would be deduced to
  // return void. The getter is called when the tween starts, so the exception appears in a frame
  // and not in To.
  TweenHandle h = tweener().To([]() -> float { throw std::runtime_error("no value"); },
                               [&](float) { ++sets; }, 1.0f, 1.0f);
  Frames(2);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(sets, 0);
  EXPECT_THAT(errors, SizeIs(1));
}

TEST_F(ValueTweenTest, ThrowingCallbackKillsTheTween) {
  float value = 0.0f;
  TweenHandle h =
      tweener().To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f).OnStep([] {
        throw std::runtime_error("bad step");
      });
  // The first frame throws and ends the tween. The second would log another error if the tween
  // were still running.
  Frames(2);
  EXPECT_FALSE(h.IsActive());
  EXPECT_THAT(errors, SizeIs(1));
}

}  // namespace
}  // namespace engine::testing
