/*
 * Drives TimerTools on a stepped clock and checks when callbacks run, how handles behave and where
 * the records go. AddAction puts a record into addCatch; a later pass moves it to the fixed or the
 * late list, where it runs once due, and a finished or removed record ends up in allTempActionList
 * for reuse by a later AddAction. Nothing moves or runs until InitTimerTools has been called. The
 * tests watch these lists as well as the callbacks, since a record that is lost or filed twice
 * would show up there first.
 */
#include "ui/timer_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "support/test_engine.h"

namespace {

using Com::Zq::Utils::LuaFunction;
using Com::Zq::Utils::TimerTools;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A frame length that is exact in binary, so due times fall on frame boundaries.
constexpr double kFrame = 0.125;

struct LogLine {
  std::string message;
  engine::LogLevel level;
};

class TimerToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Instance makes the service on first use, and the init call switches it on. The log receiver
    // comes last, so lines logged during these two calls are not recorded.
    tools = TimerTools::Instance(*engine);
    ASSERT_NE(tools, nullptr);
    tools->InitTimerTools();
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          lines.push_back({message, level});
        });
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) engine->Step(kFrame);
  }

  int Count(const std::string& text) const {
    int n = 0;
    for (const LogLine& line : lines) n += line.message.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  engine::testing::TestEngine engine;
  // Not owned: the component belongs to the engine and is valid only as long as the engine is.
  TimerTools* tools = nullptr;
  std::vector<LogLine> lines;
};

TEST_F(TimerToolsTest, NothingRunsBeforeInitTimerTools) {
  engine::testing::TestEngine other;
  // The fixture's engine holds the instance; a second service made by hand stays off.
  auto& offTools = other->CreateObject("Off").AddComponent<TimerTools>();
  int runs = 0;
  // AddAction accepts work while the service is off. The record waits in addCatch through all four
  // steps.
  offTools.AddAction([&] { ++runs; }, 0.0f, false, "", false);
  for (int i = 0; i < 4; ++i) other->Step(kFrame);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(offTools.isInit());
  EXPECT_EQ(offTools.addCatch().size(), 1u);

  // Switching on keeps what is already waiting, so the action added earlier runs in the very next
  // step.
  offTools.InitTimerTools();
  other->Step(kFrame);
  EXPECT_EQ(runs, 1);
}

TEST_F(TimerToolsTest, OneShotOfTimeZeroRunsInTheFirstLatePassNotInAFixedPass) {
  std::vector<bool> ranInFixedStep;
  tools->AddAction([&] { ranInFixedStep.push_back(engine->time().inFixedStep()); }, 0.0f, false, "",
                   false);
  int fixedChecks = 0;
  engine->AddHook(engine::FramePhase::Physics, [&] {
    // After the fixed pass of this step: moved into the late list, not run.
    ++fixedChecks;
    EXPECT_THAT(tools->addCatch(), IsEmpty());
    // The fixed pass empties addCatch for late actions too, without running them. The sum of 1
    // says the record sits in exactly one of the two places.
    EXPECT_EQ(tools->allLateUpdateTimeAction().size() + tools->allTempActionList().size(), 1u);
  });
  engine->Step(0.05);  // two fixed steps, then the late pass
  EXPECT_GE(fixedChecks, 1);
  EXPECT_THAT(ranInFixedStep, ElementsAre(false));
  EXPECT_THAT(tools->allLateUpdateTimeAction(), IsEmpty());
  EXPECT_EQ(tools->allTempActionList().size(), 1u);
  Frames(4);
  EXPECT_EQ(ranInFixedStep.size(), 1u);
}

TEST_F(TimerToolsTest, FixedActionsRunInTheFixedPass) {
  std::vector<bool> ranInFixedStep;
  tools->AddAction([&] { ranInFixedStep.push_back(engine->time().inFixedStep()); }, 0.0f, false, "",
                   true);
  engine->Step(0.05);
  // The step holds two fixed passes but there is one entry: the one-shot is gone after the first
  // of them.
  EXPECT_THAT(ranInFixedStep, ElementsAre(true));
}

TEST_F(TimerToolsTest, RepeatingActionRunsEveryIntervalOfGameTimeAndFreezesAtScaleZero) {
  std::vector<double> runTimes;
  tools->AddAction([&] { runTimes.push_back(engine->time().time()); }, 0.5f, true, "", false);
  Frames(16);  // 2 s
  // 16 frames of 0.125 s make 2 s, so four runs. The times can be compared exactly because each is
  // a multiple of a binary fraction.
  EXPECT_THAT(runTimes, ElementsAre(0.5, 1.0, 1.5, 2.0));

  ASSERT_TRUE(engine->time().SetTimeScale(0.0));
  Frames(16);
  EXPECT_EQ(runTimes.size(), 4u);

  // The frames spent at scale zero are not made up for: the next run comes 0.5 s of game time
  // after the last one, at 2.5.
  ASSERT_TRUE(engine->time().SetTimeScale(1.0));
  Frames(4);
  EXPECT_THAT(runTimes, ElementsAre(0.5, 1.0, 1.5, 2.0, 2.5));
}

TEST_F(TimerToolsTest, RepeatingActionRemovedFromItsOwnCallbackEndsAfterThatRun) {
  int runs = 0;
  int handle = -1;
  // The callback captures handle by reference and first runs in a later step, by which time the
  // assignment is done. RemoveAction also writes -1 back through it.
  handle = tools->AddAction(
      [&] {
        ++runs;
        if (runs == 2) tools->RemoveAction(handle);
      },
      0.5f, true, "", false);
  EXPECT_EQ(handle, 1001);
  // Five seconds would allow ten runs at this interval. Afterwards the pool holds one record, so
  // removal and the end of the run didn't both put it there.
  Frames(40);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(handle, -1);
  EXPECT_THAT(tools->allLateUpdateTimeAction(), IsEmpty());
  EXPECT_EQ(tools->allTempActionList().size(), 1u);
}

TEST_F(TimerToolsTest, RemovingAPendingOrScheduledActionKeepsItFromRunning) {
  int runs = 0;
  int pending = tools->AddAction([&] { ++runs; }, 0.0f, false, "", false);
  tools->RemoveAction(pending);
  EXPECT_EQ(pending, -1);
  int scheduled = tools->AddAction([&] { ++runs; }, 1.0f, false, "", false);
  // One frame moves the second action into the late list, so the removal below meets a scheduled
  // record and not a pending one.
  Frames(1);
  tools->RemoveAction(scheduled);
  int unknown = 5;
  EXPECT_EQ(tools->RemoveAction(unknown), -1);
  EXPECT_EQ(unknown, -1);
  int none = -1;
  tools->RemoveAction(none);
  EXPECT_EQ(none, -1);
  Frames(16);
  EXPECT_EQ(runs, 0);
  EXPECT_THAT(tools->allLateUpdateTimeAction(), IsEmpty());
  // Two records, because the removed pending one was not yet back in the pool when the second
  // AddAction needed a record.
  EXPECT_EQ(tools->allTempActionList().size(), 2u);
}

TEST_F(TimerToolsTest, HandlesStartAt1001AndWrapAfterOneAbove100000000) {
  struct Case {
    int counter;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {1000, {1001, 1002, 1003}},
      {99999999, {100000000, 100000001, 1001, 1002}},
      {100000001, {1001}},
  };
  for (const Case& c : cases) {
    // The counter holds the last handle issued, and the next is one higher. From 99999999 come
    // 100000000 and 100000001, and only then does it start again at 1001.
    tools->SetIndex(c.counter);
    std::vector<int> issued;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      issued.push_back(tools->AddAction([] {}, 1.0f, false, "", false));
    }
    EXPECT_EQ(issued, c.expected) << "counter " << c.counter;
  }
  tools->InitTimerTools();
  EXPECT_EQ(tools->index(), 1000);
  EXPECT_EQ(tools->AddAction([] {}, 1.0f, false, "", false), 1001);
}

TEST_F(TimerToolsTest, RemoveAllLuaTimerSparesNativeActions) {
  int nativeWithValue = 0;
  int nativeWithoutValue = 0;
  int script = 0;
  tools->AddAction([&](const std::any& v) { nativeWithValue += std::any_cast<int>(v); }, 0.5f, true,
                   "", std::any(1), false);
  tools->AddAction([&] { ++nativeWithoutValue; }, 0.5f, true, "", false);
  const LuaFunction fromScript{[&](const std::any&) { ++script; }};
  tools->AddAction(fromScript, 0.5f, true, "", false, std::any());
  tools->AddAction(fromScript, 0.5f, true, "", true, std::any());
  Frames(1);                                                        // the four join their lists
  tools->AddAction(fromScript, 0.5f, true, "", false, std::any());  // still pending
  // Script actions go from all three places at once: one pending, one fixed and one late. The two
  // native late ones stay.
  tools->RemoveAllLuaTimer();
  EXPECT_EQ(tools->addCatch().size(), 0u);
  EXPECT_EQ(tools->allFixedUpdateTimeAction().size(), 0u);
  EXPECT_EQ(tools->allLateUpdateTimeAction().size(), 2u);

  // With the first frame this makes 17 frames, or 2.125 s, which covers the runs at 0.5, 1.0, 1.5
  // and 2.0.
  Frames(16);
  EXPECT_EQ(script, 0);
  EXPECT_EQ(nativeWithValue, 4);
  EXPECT_EQ(nativeWithoutValue, 4);
}

TEST_F(TimerToolsTest, ParamReachesBothValueForms) {
  std::vector<int> seen;
  const auto record = [&](const std::any& v) { seen.push_back(std::any_cast<int>(v)); };
  // The value may stand before or after the fixed-pass flag, depending on the overload. All three
  // actions are due in the same pass and run in the order they were added.
  tools->AddAction(record, 0.0f, false, "", std::any(7), false);
  tools->AddAction(record, 0.0f, false, "", false, std::any(8));
  tools->AddAction(LuaFunction{record}, 0.0f, false, "", false, std::any(9));
  Frames(1);
  EXPECT_THAT(seen, ElementsAre(7, 8, 9));
}

TEST_F(TimerToolsTest, ThrowingCallbackIsLoggedOnceAndNotRunAgain) {
  struct Case {
    const char* name;
    // Each case adds its action through a different overload, because the logged text depends on
    // the form of callback.
    std::function<void(TimerTools&, int&)> add;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"action, invalid cast",
       [](TimerTools& t, int& runs) {
         t.AddAction(
             [&runs](const std::any& v) {
               ++runs;
               (void)std::any_cast<std::string>(v);
             },
             0.0f, false, "", std::any(3), false);
       },
       "info.action (info.param) error + bad any_cast"},
      {"action2",
       [](TimerTools& t, int& runs) {
         t.AddAction(
             [&runs] {
               ++runs;
               throw std::runtime_error("boom");
             },
             0.0f, false, "", false);
       },
       "info.action2 () errorboom"},
      {"script function",
       [](TimerTools& t, int& runs) {
         t.AddAction(LuaFunction{[&runs](const std::any&) {
                       ++runs;
                       throw std::bad_cast();
                     }},
                     0.0f, false, "", false, std::any());
       },
       std::string("info.action2 () error") + std::bad_cast().what()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    // The callback refers to this local, so no record may still be scheduled when the iteration
    // ends; the check for an empty late list covers that.
    int runs = 0;
    c.add(*tools, runs);
    Frames(8);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, c.line);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    EXPECT_THAT(tools->allLateUpdateTimeAction(), IsEmpty());
  }
}

TEST_F(TimerToolsTest, RecordsAreRecycled) {
  tools->AddAction([] {}, 0.0f, false, "", false);
  Frames(1);
  ASSERT_EQ(tools->allTempActionList().size(), 1u);
  // Kept only to compare addresses. The record itself moves back to addCatch, with its label and
  // active flag set anew.
  const Com::Zq::Utils::ActionInfo* pooled = tools->allTempActionList()[0].get();
  tools->AddAction([] {}, 0.0f, false, "label", false);
  EXPECT_THAT(tools->allTempActionList(), IsEmpty());
  ASSERT_EQ(tools->addCatch().size(), 1u);
  EXPECT_EQ(tools->addCatch()[0].get(), pooled);
  EXPECT_EQ(tools->addCatch()[0]->flag, "label");
  EXPECT_TRUE(tools->addCatch()[0]->isActivity);
}

TEST_F(TimerToolsTest, WarmPoolServesEveryLaterAction) {
  // Three one-shots per frame: after the first round every record comes from the pool.
  std::set<const Com::Zq::Utils::ActionInfo*> records;
  std::size_t lateCapacity = 0;
  for (int frame = 0; frame < 50; ++frame) {
    for (int i = 0; i < 3; ++i) {
      tools->AddAction([] {}, 0.0f, false, "", false);
      records.insert(tools->addCatch().back().get());
    }
    Frames(1);
    // Taken after the first round has sized the list. An unchanged capacity after 150 actions
    // means that the list never had to grow again.
    if (frame == 0) lateCapacity = tools->allLateUpdateTimeAction().capacity();
  }
  EXPECT_EQ(records.size(), 3u);
  EXPECT_EQ(tools->allTempActionList().size(), 3u);
  EXPECT_EQ(tools->allLateUpdateTimeAction().capacity(), lateCapacity);
}

TEST_F(TimerToolsTest, ActionsAddedFromACallbackRunInTheNextPass) {
  std::vector<std::int64_t> frames;
  tools->AddAction(
      [&] {
        // A due time of zero doesn't let the new action join the pass in progress. It waits in
        // addCatch and runs one frame later.
        frames.push_back(engine->time().frameCount());
        tools->AddAction([&] { frames.push_back(engine->time().frameCount()); }, 0.0f, false, "",
                         false);
      },
      0.0f, false, "", false);
  Frames(3);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], frames[0] + 1);
}

TEST_F(TimerToolsTest, ResetInsideACallbackIsRefused) {
  int runs = 0;
  tools->AddAction(
      [&] {
        ++runs;
        // Both calls are turned down while a callback is running, each with its own log line,
        // hence the count of 2.
        tools->InitTimerTools();
        tools->RemoveAllLuaTimer();
      },
      0.0f, false, "", false);
  Frames(2);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Count("cannot run inside a timer callback"), 2);
}

// The service made on first use is the game's for the whole run: loading another scene over the
// one active then keeps the same instance, still on, with its scheduled and pending actions.
TEST_F(TimerToolsTest, ServiceMadeOnFirstUseOutlivesASceneLoad) {
  std::vector<std::string> ran;
  tools->AddAction([&] { ran.push_back("scheduled"); }, 0.5f, false, "", false);
  Frames(1);
  ASSERT_EQ(tools->allLateUpdateTimeAction().size(), 1u);
  tools->AddAction([&] { ran.push_back("pending"); }, 0.25f, false, "", false);

  engine::Scene& boot = engine->activeScene();
  engine::Scene& table = engine->NewScene("Table", -1, "");
  engine->SetActiveScene(table);
  engine->UnloadScene(boot);
  Frames(1);
  // Read before Instance is called, since Instance makes a service when there is none and could
  // hide a lost one.
  ASSERT_EQ(TimerTools::m_Instance(*engine), tools);
  EXPECT_EQ(TimerTools::Instance(*engine), tools);
  EXPECT_TRUE(tools->isInit());
  EXPECT_EQ(tools->sceneObject().scene(), &engine->keptScene());

  Frames(4);
  // The pending action was added at 0.125 s and is due at 0.375, ahead of the scheduled one at
  // 0.5, although it was added later.
  EXPECT_THAT(ran, ElementsAre("pending", "scheduled"));
}

}  // namespace
