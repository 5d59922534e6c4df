/*
 * Steps an engine by fixed amounts of game time and checks in which frames timers call back. Each
 * test registers callbacks that count or note their firing, then runs frames; Frames() turns a
 * running count into firings per frame. A timer fires at most once in a frame, and missed firings
 * are made up in later frames. Invalid timers get the id 0 and a log message, while callbacks that
 * throw are logged and still use up a repeat.
 */
#include "platform/framework/timer_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class TimerManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          if (level != LogLevel::Info) problems.push_back(message);
        });
  }
  // Runs frames of `dt` and returns, for each one, how many callbacks ran in it.
  std::vector<int> Frames(int count, double dt, const int& fired) {
    // The counter is passed by reference because callbacks raise it during Step; the difference
    // across one step is that frame's firings.
    std::vector<int> perFrame;
    for (int i = 0; i < count; ++i) {
      const int before = fired;
      engine->Step(dt);
      perFrame.push_back(fired - before);
    }
    return perFrame;
  }

  TestEngine engine;
  // Its initializer uses the engine, so it must stay declared after it.
  TimerManager& timers = engine->CreateObject("GameManager").AddComponent<TimerManager>();
  std::vector<std::string> problems;
};

// A repeats value of 0 means the timer never ends. The length of perFrame also sets how many
// frames are run, so trailing zeros check that a finished timer stays quiet.
struct CadenceCase {
  const char* name;
  double interval;
  int repeats;
  double dt;
  std::vector<int> perFrame;  // firings in each frame
};

class TimerCadenceTest : public TimerManagerTest,
                         public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(TimerCadenceTest, FiresOnGameTime) {
  const CadenceCase& c = GetParam();
  int fired = 0;
  const int id = timers.AddTimer(c.interval, c.repeats, [&] { ++fired; });
  ASSERT_GT(id, 0);
  EXPECT_THAT(Frames(static_cast<int>(c.perFrame.size()), c.dt, fired),
              ElementsAreArray(c.perFrame));
  // A limited timer removes itself after its last firing; an endless one is still registered.
  EXPECT_EQ(timers.timerCount(), c.repeats == 0 ? 1u : 0u);
  EXPECT_TRUE(problems.empty());
}

// In the first case firings fall due at 0.5, 1.0 and 1.5, which frames of 0.25 reach in the
// second, fourth and sixth. The times are multiples of a quarter, exact in binary, so no rounding
// can shift a firing by a frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerCadenceTest,
    ::testing::Values(CadenceCase{"EveryOtherFrameThreeTimes", 0.5, 3, 0.25, {0, 1, 0, 1, 0, 1, 0}},
                      CadenceCase{"ForeverEachFrame", 0.25, 0, 0.25, {1, 1, 1, 1}},
                      CadenceCase{"OnceAfterThreeFrames", 0.75, 1, 0.25, {0, 0, 1, 0, 0, 0}},
                      CadenceCase{"ZeroIntervalEveryFrame", 0.0, 0, 0.25, {1, 1, 1}},
                      CadenceCase{"ZeroDeltaNeverDue", 0.25, 0, 0.0, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerManagerTest, ALateTimerFiresOncePerFrameAndCatchesUp) {
  // Raises the limit on a frame's delta so that the one-second frame below counts in full.
  ASSERT_TRUE(engine->time().SetMaximumDeltaTime(10.0));
  int fired = 0;
  timers.AddTimer(0.25, 0, [&] { ++fired; });
  // One frame of a whole second: due at 0.25, 0.5, 0.75 and 1.0; one firing per frame.
  EXPECT_THAT(Frames(1, 1.0, fired), ElementsAre(1));
  // Game time stands still here, yet the firings for 0.5, 0.75 and 1.0 are still owed and come one
  // per frame.
  EXPECT_THAT(Frames(5, 0.0, fired), ElementsAre(1, 1, 1, 0, 0));
  // Back on rhythm: next due at 1.25.
  EXPECT_THAT(Frames(2, 0.25, fired), ElementsAre(1, 1));
}

TEST_F(TimerManagerTest, FrozenGameTimeHoldsTimers) {
  int fired = 0;
  timers.AddTimer(0.25, 0, [&] { ++fired; });
  ASSERT_TRUE(engine->time().SetTimeScale(0.0));
  EXPECT_THAT(Frames(3, 0.25, fired), ElementsAre(0, 0, 0));
  ASSERT_TRUE(engine->time().SetTimeScale(1.0));
  // Only this frame's 0.25 counts. Had the three frozen frames advanced the timer, it would still
  // owe firings.
  EXPECT_THAT(Frames(1, 0.25, fired), ElementsAre(1));
}

TEST_F(TimerManagerTest, DueTimersFireInIdOrder) {
  std::vector<std::string> order;
  const int slow = timers.AddTimer(0.5, 1, [&] { order.push_back("slow"); });
  const int fast = timers.AddTimer(0.25, 2, [&] { order.push_back("fast"); });
  EXPECT_LT(slow, fast);
  engine->Step(0.25);
  engine->Step(0.25);
  // At 0.25 only the fast timer is due. At 0.5 both are, and the slow one goes first because it
  // was added first and has the lower id.
  EXPECT_THAT(order, ElementsAre("fast", "slow", "fast"));
}

TEST_F(TimerManagerTest, AThrowingCallbackIsLoggedAndItsTimerGoesOn) {
  int calls = 0;
  const int id = timers.AddTimer(0.25, 3, [&] {
    ++calls;
    throw std::runtime_error("coin jam");
  });
  // One frame more than the repeats: the fourth must not call back, which shows that a failed call
  // counts as a firing.
  for (int i = 0; i < 4; ++i) engine->Step(0.25);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(timers.timerCount(), 0u);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "timer " + std::to_string(id) + " failed: coin jam");
}

TEST_F(TimerManagerTest, CallbacksMayRemoveAndAddTimers) {
  std::vector<std::string> order;
  // The callback captures these by reference, since neither id is known when the first lambda is
  // made. Both are assigned before the first step runs it.
  int self = 0;
  int victim = 0;
  self = timers.AddTimer(0.25, 0, [&] {
    order.push_back("self");
    EXPECT_TRUE(timers.RemoveTimer(self));
    EXPECT_TRUE(timers.RemoveTimer(victim));  // due in this frame too: it does not fire
    // An interval of 0 makes this timer due immediately, so only the rule that new timers wait
    // keeps it out of the current frame.
    timers.AddTimer(0.0, 1, [&] { order.push_back("added"); });
  });
  victim = timers.AddTimer(0.25, 0, [&] { order.push_back("victim"); });
  engine->Step(0.25);
  EXPECT_THAT(order, ElementsAre("self"));  // the added timer waits for the next frame
  engine->Step(0.25);
  engine->Step(0.25);
  EXPECT_THAT(order, ElementsAre("self", "added"));
  EXPECT_EQ(timers.timerCount(), 0u);
  // An id that was already removed is answered like one that never existed.
  EXPECT_FALSE(timers.RemoveTimer(self));
  EXPECT_FALSE(timers.RemoveTimer(12345));
}

TEST_F(TimerManagerTest, BadTimersAreRefused) {
  struct Bad {
    double interval;
    int repeats;
    bool withCallback;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Bad& bad : {Bad{-1.0, 0, true}, Bad{nan, 0, true}, Bad{inf, 0, true},
                         Bad{1.0, -1, true}, Bad{1.0, 0, false}}) {
    SCOPED_TRACE(bad.interval);
    problems.clear();
    // Stays empty in the last row, where interval and repeats are both valid, so the absent
    // callback is the sole reason for refusal there.
    TimerManager::Callback fn;
    if (bad.withCallback) fn = [] {};
    EXPECT_EQ(timers.AddTimer(bad.interval, bad.repeats, fn), 0);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], HasSubstr("timer refused"));
  }
  EXPECT_EQ(timers.timerCount(), 0u);
}

}  // namespace
}  // namespace engine::testing
