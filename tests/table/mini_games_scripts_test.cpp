// The game state and bonus-game classes as scripts use them, through the shell's registrars.

#include <gtest/gtest.h>

#include "script/shell_lua_fixture.h"
#include "table/wheel_rotator.h"

namespace {

class MiniGameBindingsTest : public engine::testing::ShellLuaFixture {};

// Seed 1 gives scripts the same three numbers as it gives C++ callers, so both sides follow one
// generator rule.
TEST_F(MiniGameBindingsTest, ScriptsDrawTheSeededSequenceAndSeeTheCardStates) {
  Run(R"(
    MyGame.GameRandom.SetSeed(1)
    local a = MyGame.GameRandom.NextInt(1000)
    local b = MyGame.GameRandom.NextInt(1000)
    local c = MyGame.GameRandom.NextInt(1000)
    assert(a == 30 and b == 938 and c == 607, a .. " " .. b .. " " .. c)
    assert(CardState.Front == 0 and CardState.Back == 1)
  )");
}

// The two script chunks share the wheel and the counters through globals, while `onStop` is local
// to the first. Comparing the handler with `onStop` asks for the same function object back, not a
// wrapper around it.
TEST_F(MiniGameBindingsTest, WheelHandlersAreScriptFunctionsThatReadBackAndRun) {
  Run(R"(
    wheel = SceneObject.New("Wheel", nil):AddComponent("WheelRotator")
    stopped = 0
    ticks = 0
    local onStop = function() stopped = stopped + 1 end
    wheel.completeStopHandler = onStop
    wheel.cursorTickHandler = function(d) assert(type(d) == "number"); ticks = ticks + 1 end
    assert(wheel.completeStopHandler == onStop)
    wheel.time = 0.5
    wheel.wheelTotalPart = 8
    wheel:StartSpin(3)
    assert(wheel.IsRotating)
  )");
  // 40 frames of 0.02 s are 0.8 s, past the 0.5 s spin, so the stop handler has run once by then.
  for (int i = 0; i < 40; ++i) engine->Step(0.02);
  Run(R"(
    assert(stopped == 1, stopped)
    assert(ticks > 0)
    assert(not wheel.IsRotating)
    wheel.completeStopHandler = nil
    assert(wheel.completeStopHandler == nil)
  )");
}

TEST_F(MiniGameBindingsTest, DigitReelsAndSlotsAnswerScripts) {
  Run(R"(
    local go = SceneObject.New("Numbers", nil)
    local numbers = go:AddComponent("Com.Zq.Pushfield.NumManager")
    local reel = SceneObject.New("Reel", go.transform):AddComponent("Com.Zq.Pushfield.DigitReel")
    numbers.move = {reel}
    called = false
    numbers:SetToResult(7, function() called = true end)
    assert(called)
    numbers:StopAt(5, 1)  -- no such reel: logged, nothing raised

    local slots = SceneObject.New("Slots", nil):AddComponent("Slots")
    slots:Roll(0.5, 0.25, 0)
    assert(#slots.RollTweener == 0)  -- no materials, no reel tweens
    slots:StopRoll()
  )");
  // StopAt(5, 1) on a manager with one reel accounts for the single error, so the roll of the
  // empty Slots must log none.
  EXPECT_EQ(errors.size(), 1u);  // the missing reel
}

}  // namespace
