#include "apps/shell/frame_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "support/case_names.h"
#include "support/test_engine.h"

namespace shell {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Records every frame's delta and the application events it hears; runs `onFrame` with the
// frame number (1-based) at the end of each of its updates.
class Probe : public engine::Component {
 public:
  std::vector<double> deltas;
  std::vector<std::string> events;
  std::function<void(int frame)> onFrame;

  void Update() override {
    deltas.push_back(engine().time().deltaTime());
    if (onFrame) onFrame(static_cast<int>(deltas.size()));
  }
  void OnApplicationQuit() override { events.push_back("quit"); }
  void OnApplicationPause(bool paused) override {
    events.push_back(paused ? "pause:true" : "pause:false");
  }
  void OnApplicationFocus(bool focused) override {
    events.push_back(focused ? "focus:true" : "focus:false");
  }
};

// A clock that only moves when told to: a frame's work moves it on, and a sleep jumps to the
// wake-up time, which is recorded.
class FakeClock : public FrameClock {
 public:
  TimePoint now{};
  std::vector<TimePoint> sleeps;
  TimePoint Now() override { return now; }
  void SleepUntil(TimePoint when) override {
    sleeps.push_back(when);
    if (when > now) now = when;
  }
};

// Fails the test when real-time mode's clock is used.
class UnusedClock : public FrameClock {
 public:
  TimePoint Now() override { return {}; }
  void SleepUntil(TimePoint) override { ADD_FAILURE() << "fast mode slept"; }
};

// The member order matters: `engine` must exist before `probe` is made from it.
class DriverFixture : public ::testing::Test {
 protected:
  engine::testing::TestEngine engine;
  Probe& probe = engine->CreateObject("probe").AddComponent<Probe>();
  UnusedClock unusedClock;

  static DriverOptions Limits(std::optional<std::int64_t> frames,
                              std::optional<double> seconds = std::nullopt) {
    return DriverOptions{false, frames, seconds};
  }

  DriverResult RunFast(DriverOptions options, DriverHooks hooks = {}) {
    options.fast = true;
    if (hooks.clock == nullptr) hooks.clock = &unusedClock;
    return FrameDriver(*engine, options, std::move(hooks)).Run();
  }
};

TEST_F(DriverFixture, FastModeStepsExactlyOneFramePeriodAndStopsAtTheFrameLimit) {
  engine->time().SetTargetFrameRate(50);
  probe.onFrame = [&](int frame) {
    if (frame == 3) engine->time().SetTargetFrameRate(25);  // read again every frame
  };
  const DriverResult result = RunFast(Limits(5));
  EXPECT_EQ(result.reason, StopReason::FrameLimit);
  EXPECT_EQ(result.frames, 5);
  EXPECT_THAT(probe.deltas, ElementsAre(0.02, 0.02, 0.02, 0.04, 0.04));
  EXPECT_DOUBLE_EQ(result.gameTime, 0.14);
  EXPECT_EQ(engine->time().frameCount(), 5);
}

struct TimeLimitCase {
  int targetFrameRate;
  double seconds;
  std::int64_t frames;
};

void PrintTo(const TimeLimitCase& c, std::ostream* os) {
  *os << c.seconds << " s at ";
  if (c.targetFrameRate > 0) {
    *os << c.targetFrameRate << " fps";
  } else {
    *os << "the default rate";
  }
}

class TimeLimit : public DriverFixture, public ::testing::WithParamInterface<TimeLimitCase> {};

TEST_P(TimeLimit, StopsOnceGameTimeReachedTheLimit) {
  engine->time().SetTargetFrameRate(GetParam().targetFrameRate);
  const DriverResult result = RunFast(Limits(std::nullopt, GetParam().seconds));
  EXPECT_EQ(result.reason, StopReason::TimeLimit);
  EXPECT_EQ(result.frames, GetParam().frames);
  EXPECT_GE(result.gameTime + 1e-9, GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeLimit,
                         ::testing::Values(TimeLimitCase{60, 10.0, 600},
                                           TimeLimitCase{-1, 10.0, 600},  // -1 means 60
                                           TimeLimitCase{30, 10.0, 300}, TimeLimitCase{60, 0.5, 30},
                                           TimeLimitCase{60, 0.001, 1}, TimeLimitCase{7, 1.0, 7}),
                         engine::testing::PrintedCaseName());

TEST_F(DriverFixture, TheFirstLimitReachedWins) {
  EXPECT_EQ(RunFast(Limits(10, 100.0)).reason, StopReason::FrameLimit);
  engine::testing::TestEngine other;
  EXPECT_EQ(FrameDriver(*other, DriverOptions{true, 1000, 1.0}).Run().frames, 60);
}

TEST_F(DriverFixture, StopsAfterTheFrameInWhichTheGameQuit) {
  probe.onFrame = [&](int frame) {
    if (frame == 4) engine->application().Quit();
  };
  const DriverResult result = RunFast(Limits(100));
  EXPECT_EQ(result.reason, StopReason::Quit);
  EXPECT_EQ(result.frames, 4);
  EXPECT_THAT(probe.events, ElementsAre("quit"));
  EXPECT_EQ(result.quitSignal, 0);
}

struct RealTimeCase {
  milliseconds work;  // what each frame costs on the clock
  std::vector<double> deltas;
  std::vector<milliseconds> sleeps;  // wake-up times since the start
};

void PrintTo(const RealTimeCase& c, std::ostream* os) {
  *os << c.work.count() << " ms frames";
}

class RealTime : public DriverFixture, public ::testing::WithParamInterface<RealTimeCase> {};

TEST_P(RealTime, StepsTheMeasuredTimeAndSleepsToHoldTheRate) {
  FakeClock clock;
  const FakeClock::TimePoint start = clock.now;
  engine->time().SetTargetFrameRate(50);  // 20 ms frames
  probe.onFrame = [&](int) { clock.now += GetParam().work; };
  DriverHooks hooks;
  hooks.clock = &clock;
  const DriverResult result = FrameDriver(*engine, Limits(4), std::move(hooks)).Run();
  EXPECT_EQ(result.frames, 4);
  ASSERT_EQ(probe.deltas.size(), GetParam().deltas.size());
  for (std::size_t i = 0; i < probe.deltas.size(); ++i) {
    EXPECT_NEAR(probe.deltas[i], GetParam().deltas[i], 1e-9) << "frame " << i + 1;
  }
  std::vector<FakeClock::TimePoint> expected;
  for (milliseconds at : GetParam().sleeps) expected.push_back(start + at);
  EXPECT_THAT(clock.sleeps, ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RealTime,
    ::testing::Values(
        // Frames cheaper than the period sleep until the next 20 ms mark; no sleep after the last.
        RealTimeCase{milliseconds(5),
                     {0.0, 0.020, 0.020, 0.020},
                     {milliseconds(20), milliseconds(40), milliseconds(60)}},
        // Frames dearer than the period run back to back and step what they took.
        RealTimeCase{milliseconds(30), {0.0, 0.030, 0.030, 0.030}, {}}),
    engine::testing::PrintedCaseName());

TEST_F(DriverFixture, FastModeHoldsToRealTimeWhileOutsideWorkIsInFlightAndRacesOtherwise) {
  FakeClock clock;
  const FakeClock::TimePoint start = clock.now;
  engine->time().SetTargetFrameRate(50);  // 20 ms frames
  std::size_t inFlight = 0;
  const engine::PendingWork::Registration source =
      engine->Service<engine::PendingWork>().Register("test", [&] { return inFlight; });
  // Each frame costs 5 ms; a request goes out in frame 3 and is answered in frame 5.
  probe.onFrame = [&](int frame) {
    clock.now += milliseconds(5);
    if (frame == 3) inFlight = 1;
    if (frame == 5) inFlight = 0;
  };
  DriverHooks hooks;
  hooks.clock = &clock;
  const DriverResult result = RunFast(Limits(8), std::move(hooks));
  EXPECT_EQ(result.frames, 8);
  // Game time is the same as without the wait: it only paces the frames in real time.
  EXPECT_THAT(probe.deltas, ElementsAre(0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02));
  // Frame 3 ends at 15 ms: frame 4 starts a period later, at 35 ms, and frame 5 at 55 ms; once
  // the answer is in, frames 6 to 8 follow at once.
  EXPECT_THAT(clock.sleeps, ElementsAre(start + milliseconds(35), start + milliseconds(55)));
}

struct SignalCase {
  int signal;
  std::vector<std::string> events;
  StopReason reason;
  std::int64_t frames;
  int quitSignal;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << sigabbrev_np(c.signal);
}

class Signals : public DriverFixture, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, AreActedOnBetweenFrames) {
  SignalHandlers handlers;
  probe.onFrame = [&](int frame) {
    if (frame == 2) std::raise(GetParam().signal);
  };
  DriverHooks hooks;
  hooks.pollSignals = [&] { return handlers.TakeEvents(); };
  hooks.stopProcess = [&] {
    probe.events.push_back("stopped");
    std::raise(SIGCONT);  // what a shell's `fg` sends
  };
  const DriverResult result = RunFast(Limits(6), std::move(hooks));
  EXPECT_EQ(result.reason, GetParam().reason);
  EXPECT_EQ(result.frames, GetParam().frames);
  EXPECT_THAT(probe.events, ElementsAreArray(GetParam().events));
  EXPECT_EQ(result.quitSignal, GetParam().quitSignal);
  EXPECT_FALSE(handlers.TakeEvents().any());
}

INSTANTIATE_TEST_SUITE_P(Table, Signals,
                         ::testing::Values(
                             // Quit is asked before frame 3, whose end raises the quit events.
                             SignalCase{SIGINT, {"quit"}, StopReason::Quit, 3, SIGINT},
                             SignalCase{SIGTERM, {"quit"}, StopReason::Quit, 3, SIGTERM},
                             SignalCase{SIGTSTP,
                                        {"focus:false", "pause:true", "stopped", "pause:false",
                                         "focus:true"},
                                        StopReason::FrameLimit,
                                        6,
                                        0},
                             // A continue without a suspend first changes nothing.
                             SignalCase{SIGCONT, {}, StopReason::FrameLimit, 6, 0}),
                         engine::testing::PrintedCaseName());

TEST(SignalHandlersTest, RestoreTheEarlierHandlersWhenDone) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    SignalHandlers handlers;
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    std::raise(SIGINT);
    EXPECT_TRUE(handlers.TakeEvents().quit);
    EXPECT_FALSE(handlers.TakeEvents().quit);
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace shell
