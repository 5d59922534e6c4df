/*
 * Checks how LuaLooper turns engine steps into FrameEvent, LateFrameEvent and FixedStepEvent in a
 * Lua state. The fixture starts the state and hands it to a looper component on a host object,
 * after which engine->Step drives the events. Listeners are Lua functions that count in globals;
 * the tests read these back with Lua asserts, or look at the log lines gathered in errors and
 * traces.
 */
#include "platform/script/looper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "binder_fixture.h"
#include "platform/core/engine.h"
#include "platform/script/script_error_log.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

class LooperTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    lua->Start();
    looper = &engine->CreateObject("Host").AddComponent<LuaLooper>();
    looper->SetState(lua.get());
  }
  // Taken from the reference AddComponent returns; nothing here deletes it.
  LuaLooper* looper = nullptr;
};

TEST_F(LooperTest, RaisesFrameLateAndFixedEventsEveryStep) {
  Run(R"(
    counts = { frame = 0, late = 0, fixed = 0 }
    order = {}
    FrameEvent:Add(function() counts.frame = counts.frame + 1 order[#order + 1] = "frame" end)
    LateFrameEvent:Add(function() counts.late = counts.late + 1 order[#order + 1] = "late" end)
    FixedStepEvent:Add(function() counts.fixed = counts.fixed + 1 end)
  )");
  // 0.05 s frames with 0.02 s fixed steps: 2, 3, 2 fixed steps (accumulated 0.05, 0.10, 0.15).
  for (int i = 0; i < 3; ++i) engine->Step(0.05);
  // The fixed count is 2 + 3 + 2 = 7. Fixed steps stay out of the order list, so its first two
  // entries both come from the first frame.
  Run(R"(
    assert(counts.frame == 3, counts.frame)
    assert(counts.late == 3)
    assert(counts.fixed == 7, counts.fixed)
    assert(order[1] == "frame" and order[2] == "late")
  )");
}

TEST_F(LooperTest, ListenersWithSelfAndRemovalTakeEffectFromTheNextRaise) {
  Run(R"(
    local Counter = {}
    Counter.__index = Counter
    function Counter:Tick() self.n = self.n + 1 end
    a = setmetatable({ n = 0 }, Counter)
    b = setmetatable({ n = 0 }, Counter)
    FrameEvent:Add(Counter.Tick, a)
    FrameEvent:Add(Counter.Tick, b)
    added = 0
    FrameEvent:Add(function()
      -- Added while the event runs: first called on the next frame.
      if added == 0 then FrameEvent:Add(function() added = added + 1 end) end
      if added == 0 then added = -1 end
    end)
    remover = function() FrameEvent:Remove(Counter.Tick, b) end
  )");
  // The third listener finds added at 0, subscribes the inner one, then sets added to -1. Had the
  // inner listener run in this same raise, added would end at 0 instead.
  engine->Step(0.02);
  Run(R"(
    assert(a.n == 1 and b.n == 1)
    assert(added == -1)
    remover()
  )");
  engine->Step(0.02);
  Run(R"(
    assert(a.n == 2 and b.n == 1)
    assert(added == 0)  -- the listener added during the first frame ran once (-1 + 1)
  )");
}

// A listener failing every frame stays subscribed and costs one log line a second of real time,
// with the count of the repeats; the other listeners run on.
TEST_F(LooperTest, AListenerFailingEveryFrameIsLoggedOnceASecondWithACount) {
  Run(R"(
    calls = 0
    FrameEvent:Add(function() calls = calls + 1 error("listener broke") end)
    good = 0
    FrameEvent:Add(function() good = good + 1 end)
  )");
  errors.clear();
  traces.clear();
  for (int frame = 0; frame < 50; ++frame) engine->Step(0.02);  // one second at 50 frames
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("FrameEvent listener failed: "));
  EXPECT_THAT(errors[0], HasSubstr("listener broke"));
  EXPECT_THAT(traces[0], HasSubstr("stack traceback:"));
  // The first frame was logged and the next 49 were only counted; this failure makes the reported
  // 50.
  engine->Step(0.02);  // the first repeat a second after the first line
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[1], HasSubstr("listener broke"));
  EXPECT_THAT(errors[1], HasSubstr("(50 more times in the last 1.0 s)"));
  // Two more seconds add one line each, at the 101st and 151st failure, so two lines become four.
  for (int frame = 0; frame < 100; ++frame) engine->Step(0.02);
  EXPECT_EQ(errors.size(), 4u);
  Run("assert(calls == 151 and good == 151, calls .. ' ' .. good)");
  const ScriptErrorLog& tally = engine->Service<ScriptErrorLog>();
  EXPECT_EQ(tally.total(), 151u);
  ASSERT_EQ(tally.Distinct().size(), 1u);
  EXPECT_THAT(tally.Summary(), HasSubstr("script errors: 1 distinct, 151 in all\n  151 x "));
}

TEST_F(LooperTest, DoesNothingWithoutAStartedState) {
  // Detaches the looper only: the Lua state still runs, so the listener is added but no step
  // raises its event.
  looper->SetState(nullptr);
  Run("ran = false FrameEvent:Add(function() ran = true end)");
  engine->Step(0.02);
  Run("assert(ran == false)");
}

}  // namespace
}  // namespace engine::testing
