// The tween helpers and the Tween handle driven from Lua, the way game scripts call them, on the
// engine's virtual clock. Values the scripts keep (table cells, callbacks, handles) are asserted
// in Lua; transforms and widgets, which have no script properties here, are read in C++.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/shell/script_registrars.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/render/material.h"
#include "platform/script/lua_state.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "shell_lua_fixture.h"
#include "support/test_engine.h"

namespace {

using ::testing::HasSubstr;

using engine::testing::BadCall;

// Fixture for driving the tween bindings from Lua. A test starts tweens with Run, moves time
// forward with Frames, then checks Lua values through more Run calls and engine state through C++
// reads. At 0.125 s a frame, 8 frames make exactly one second, which is how the frame counts below
// relate to the tween durations.
class TweenBindingsTest : public engine::testing::ShellLuaFixture {
 protected:
  // A binary fraction, so the clock and the tweens' progress stay exact.
  static constexpr double kDt = 0.125;

  // The base set-up runs first so that the fixture is complete before the scene object is
  // published to scripts as the global "go".
  void SetUp() override {
    ShellLuaFixture::SetUp();
    SetGlobal("go", engine::Value(&go));
  }
  // Nothing advances between calls, so a script can start a tween and inspect it before its first
  // step. Frames(4), for example, is 0.5 s of virtual time.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) engine->Step(kDt);
  }

  // Initialised while the fixture is being constructed, before SetUp, so the base class must
  // already have its engine by then.
  engine::SceneObject& go = engine->CreateObject("go");
};

// The tween reads its start from cell[1] and writes back to the same cell, so Lua sees progress
// just by reading the table.
TEST_F(TweenBindingsTest, SmoothIntOnALuaTableCountsWholeNumbersToExactlyTheTarget) {
  Run(R"(
    cell = {10}
    seen = {}
    done = 0
    tween = AniHelper.AniDoSmoothInt(cell, 20, 1, function() done = done + 1 end)
    assert(tween:IsActive() and tween:IsPlaying())
    assert(tween.duration == 1)
  )");
  // Twelve frames are 1.5 s, half a second past the tween's end, so the last samples also show
  // that the value rests at the target. Sampling after each single frame lets the next block check
  // every step.
  for (int i = 0; i < 12; ++i) {
    Frames(1);
    Run("seen[#seen + 1] = cell[1]");
  }
  // Neighbouring samples may be equal because the values are whole numbers, so the check asks only
  // that they never fall. It also bounds them to 10..20, which rules out overshoot.
  Run(R"(
    assert(#seen == 12)
    for i, v in ipairs(seen) do
      assert(type(v) == "number" and v == math.floor(v), "not whole at step " .. i)
      assert(v >= 10 and v <= 20)
      if i > 1 then assert(v >= seen[i - 1]) end
    end
    assert(seen[#seen] == 20 and cell[1] == 20)
    assert(done == 1)
    assert(not tween:IsActive())
  )");
  // Another full second shows that completion is reported once and that the ended tween no longer
  // writes to the cell.
  Frames(8);
  Run("assert(done == 1 and cell[1] == 20)");

  // The float form writes fractions and takes no function; the number form of
  // AnimHelper.DoSmoothInt reports each whole number to its per-step function.
  Run(R"(
    fcell = {"0.5"}
    AnimHelper.AniDoSmoothFloat(fcell, 1.5, 0.5)
    steps = {}
    AnimHelper.DoSmoothInt(0, 4, 0.5, function(v) steps[#steps + 1] = v end)
  )");
  // Six frames are 0.75 s, enough for both 0.5 s tweens to finish. The start value "0.5" is a
  // string, so this also covers reading a number from text in the cell.
  Frames(6);
  Run(R"(
    assert(fcell[1] == 1.5)
    assert(#steps >= 1 and steps[#steps] == 4)
    for _, v in ipairs(steps) do assert(v == math.floor(v)) end
  )");
}

// A tween started from a script may outlive its Lua state: its table cell and completion
// function then do nothing, and nothing is touched of the closed state.
TEST_F(TweenBindingsTest, TweensOutliveTheirLuaState) {
  // Both completion functions would be reached only after the state is gone: the tweens last 1 s
  // and the state is closed after 0.25 s.
  Run(R"(
    kept = {0}
    AniHelper.AniDoSmoothInt(kept, 100, 1, function() error("never called") end)
    AnimHelper.DoSmoothFloatUpdate(0, 1, 1, function(v) kept[2] = v end, function() end)
  )");
  // A quarter of the duration leaves both tweens in flight, and the check proves they had really
  // been writing to Lua before it closes.
  Frames(2);
  Run("assert(kept[1] > 0 and kept[1] < 100 and kept[2] > 0)");
  // The state is destroyed while the engine and its tweens live on. Messages gathered so far are
  // dropped, so that what remains afterwards can only come from the 1.5 s that follow, in which
  // both tweens pass their end.
  lua.reset();
  errors.clear();
  Frames(12);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The label must keep its thousands separator when the counter lands on 2500. SlideTo takes a
// percentage and feeds two widgets: 37.5 sets the slider to 0.375, while the text shows it rounded
// to a whole number, "38%".
TEST_F(TweenBindingsTest, TextCountersAndSliderShowTheirFormats) {
  engine::SceneObject& labelObject = engine->CreateObject("label");
  engine::Text& label = labelObject.AddComponent<engine::Text>();
  label.text = "1,000";
  engine::SceneObject& barObject = engine->CreateObject("bar");
  engine::Slider& slider = barObject.AddComponent<engine::Slider>();
  engine::SceneObject& percentObject = engine->CreateObject("percent");
  engine::Text& percent = percentObject.AddComponent<engine::Text>();
  // The casts hand each widget over as a plain Component pointer, so the bindings have to find the
  // concrete type themselves.
  SetGlobal("label", engine::Value(static_cast<engine::Component*>(&label)));
  SetGlobal("slider", engine::Value(static_cast<engine::Component*>(&slider)));
  SetGlobal("percent", engine::Value(static_cast<engine::Component*>(&percent)));
  Run(R"(
    counted = 0
    comma = AnimHelper.DoSmoothNumTextWithComma(label, 2500, 0.5, function() counted = counted + 1 end)
    slid = 0
    AnimHelper.SlideTo(slider, percent, 37.5, 0.5, function() slid = slid + 1 end)
  )");
  // Half way through the 0.5 s tween the text must already have left its starting value; the four
  // frames after it carry both tweens past their end.
  Frames(2);
  EXPECT_NE(label.text, "1,000");
  Frames(4);
  EXPECT_EQ(label.text, "2,500");
  EXPECT_FLOAT_EQ(slider.value(), 0.375f);
  EXPECT_EQ(percent.text, "38%");
  Run("assert(counted == 1 and slid == 1 and not comma:IsActive())");
}

// The loop count is a number of one-way legs, not of round trips. Three legs of 0.5 s go 1 to 2, 2
// to 1 and 1 to 2, so an odd count ends at the target scale, and the function is called once after
// the last leg.
TEST_F(TweenBindingsTest, ScaleLoopGoesThereBackAndThereAgain) {
  Run(R"(
    loops = 0
    loop = AnimHelper.DoScaleLoop(go, 2, 0.5, 3, function() loops = loops + 1 end)
  )");
  Frames(4);  // 0.5 s: there
  EXPECT_FLOAT_EQ(go.transform().localScale().x, 2.0f);
  Frames(4);  // 1.0 s: back
  EXPECT_FLOAT_EQ(go.transform().localScale().x, 1.0f);
  Run("assert(loops == 0 and loop:IsActive())");
  Frames(4);  // 1.5 s: there again, done
  EXPECT_FLOAT_EQ(go.transform().localScale().y, 2.0f);
  Run("assert(loops == 1 and not loop:IsActive())");

  // For ever with -1: never completes; killed through its handle.
  Run(R"(
    endless = AnimHelper.DoScaleLoop(go, 3, 0.25, -1, function() loops = loops + 1 end)
  )");
  // Forty frames are 5 s, or twenty legs of 0.25 s. The counter stays at 1, the value left by the
  // first loop.
  Frames(40);
  Run(R"(
    assert(loops == 1 and endless:IsActive())
    AniHelper.AniDOKill(endless)
    assert(not endless:IsActive())
  )");
}

// Pause, play and complete are given the object rather than a handle, and the handle of one tween
// is used to see their effect. It is copied to a global because a Lua local ends with its chunk.
TEST_F(TweenBindingsTest, ControlsActOnEveryTweenOfTheObject) {
  Run(R"(
    moved = false
    local m = AniHelper.move(go, 4, 0, 0, 2, true, function() moved = true end)
    rotated = false
    AniHelper.rotate(go, 0, 90, 0, 2, true, function() rotated = true end)
    AniHelper.AniDOPause(go)
    assert(not m:IsPlaying())
    AniHelper.AniDOPlay(go)
    assert(m:IsPlaying())
    moveTween = m
  )");
  // At 0.25 s of 2 s both tweens are far from done. Completing them jumps to the end position
  // without calling their completion functions.
  Frames(2);
  Run(R"(
    AniHelper.AniDoComplete(go)
    assert(not moveTween:IsActive())
    assert(moved == false and rotated == false)
  )");
  EXPECT_FLOAT_EQ(go.transform().localPosition().x, 4.0f);
  // These 2.5 s reach beyond the tweens' original duration, so a completion function that was
  // merely postponed would show up here.
  Frames(20);
  Run("assert(moved == false and rotated == false)");
}

// One Lua name covers several argument lists, told apart by count and type: a Direction after the
// duration scales one axis, while three plain numbers mean x, z and duration. Each step checks the
// untouched axes as well.
TEST_F(TweenBindingsTest, AniDOScaleTellsItsSixFormsApart) {
  Run(R"(
    assert(Direction.x ~= nil and Direction.x == Direction.x and Direction.x ~= Direction.y)
    AniHelper.AniDOScale(go, 3, 0.5, Direction.y)
  )");
  Frames(4);
  EXPECT_FLOAT_EQ(go.transform().localScale().x, 1.0f);
  EXPECT_FLOAT_EQ(go.transform().localScale().y, 3.0f);
  Run("AniHelper.AniDOScale(go, 2, 4, 0.5)");  // x and z
  Frames(4);
  EXPECT_FLOAT_EQ(go.transform().localScale().x, 2.0f);
  EXPECT_FLOAT_EQ(go.transform().localScale().y, 3.0f);
  EXPECT_FLOAT_EQ(go.transform().localScale().z, 4.0f);
  // The counter adds 1, 10 and 100 for the three functions, so its sum tells which ran.
  // Direction(2) is z and adds 1; Direction(7) names no axis and its function is not called, so
  // the sum is 1 here and 101 at the end.
  Run(R"(
    calls = 0
    AniHelper.AniDOScale(go, 5, 0.5, Direction(2), function() calls = calls + 1 end)
    AniHelper.AniDOScale(go, 5, 0.5, Direction(7), function() calls = calls + 10 end)
  )");
  Frames(4);
  EXPECT_FLOAT_EQ(go.transform().localScale().z, 5.0f);
  Run(R"(
    assert(calls == 1)
    AniHelper.AniDOScale(go, 1, 1, 1, 0.5, function() calls = calls + 100 end)
  )");
  Frames(4);
  EXPECT_FLOAT_EQ(go.transform().localScale().y, 1.0f);
  Run("assert(calls == 101)");
}

// SetEase accepts both the enum value and its name and returns something that can be chained.
// Linear easing makes the half-way position exactly 4 of 8.
TEST_F(TweenBindingsTest, TweenHandleControlsAndStaysSafeAfterItsTweenEnded) {
  Run(R"(
    completed = 0
    t = AniHelper.move(go, 8, 0, 0, 1, true)
    assert(t:SetEase(Ease.Linear) ~= nil)
    t:SetEase("Linear"):OnComplete(function() completed = completed + 1 end)
  )");
  Frames(4);  // half way, linear
  EXPECT_FLOAT_EQ(go.transform().localPosition().x, 4.0f);
  // Kill(true) finishes the tween first: its function runs once and the object lands on 8. After
  // that the handle reads 0 for elapsed and duration, and its setters still return a chainable
  // value.
  Run(R"(
    assert(t.elapsed == 0.5)
    t:Flip()
    assert(t:IsBackwards())
    t:PlayForwards()
    assert(not t:IsBackwards())
    t:Kill(true)
    assert(completed == 1 and not t:IsActive())
    -- Every operation on the ended handle does nothing.
    t:Pause() t:Play() t:Restart() t:Complete() t:Flip() t:PlayBackwards() t:Kill()
    assert(t:SetDelay(1):SetLoops(3, LoopMode.Yoyo):OnStep(function() error("never") end) ~= nil)
    assert(not t:IsActive() and not t:IsPlaying() and t.elapsed == 0 and t.duration == 0)
    AniHelper.AniDOKill(t)
    AniHelper.AniDOKill(nil)
  )");
  EXPECT_FLOAT_EQ(go.transform().localPosition().x, 8.0f);
  Frames(8);
  Run("assert(completed == 1)");

  // Kill without completing stops where the tween is; killing a list kills each.
  Run(R"(
    a = AniHelper.move(go, 0, 0, 0, 1, true)
    a:SetEase(Ease.Linear):SetDelay(0.25)
    b = AnimHelper.Scale(go, 2, 2, 2, 1, true)
    stepped = 0
    b:OnStep(function() stepped = stepped + 1 end)
    yoyo = AniHelper.move(go, 8, 0, 0, 0.25, true):SetLoops(2, "Yoyo")
  )");
  Frames(2);
  Run(R"(
    assert(stepped == 2)
    AniHelper.AniDOKillTable({a, b, yoyo})
    assert(not a:IsActive() and not b:IsActive() and not yoyo:IsActive())
  )");
  // Half a second more without another step shows that b really stopped.
  Frames(4);
  Run("assert(stepped == 2)");
}

// The getter and setter work on a Lua global, so the tween reads and writes v without knowing
// where it is kept. The material helpers take alpha in percent and return one handle per material.
TEST_F(TweenBindingsTest, GetterSetterTweenAndMaterials) {
  auto red = std::make_shared<engine::Material>();
  auto blue = std::make_shared<engine::Material>();
  red->renderQueue = 3000;
  SetGlobal("mats",
            engine::Value(engine::ValueList{engine::Value(std::shared_ptr<engine::Asset>(red)),
                                            engine::Value(std::shared_ptr<engine::Asset>(blue))}));
  Run(R"(
    v = 2
    local h = Com.Zq.Utils.ValueTweenHelper.To(function() return v end, function(x) v = x end, 6, 0.5)
    assert(h:IsActive())
    AniHelper.SetMatAlpha(mats, 50)
    blink = AniHelper.AniDoMatAlphaYoyo(mats, 0.5)
    assert(#blink == 2 and blink[1]:IsActive() and blink[2]:IsActive())
  )");
  EXPECT_FLOAT_EQ(red->color().a, 1.0f);  // made opaque by the blinking
  Frames(4);
  Run("assert(v == 6)");
  EXPECT_EQ(red->renderQueue, 3001);  // alpha at 0
  // The blinking is killed first so that it cannot write the same alpha as the fades. 25 percent
  // becomes 0.25.
  Run(R"(
    AniHelper.AniDOKillTable(blink)
    fades = AniHelper.AniDoMatAlpha(mats, 25, 0.5)
    assert(#fades == 2)
  )");
  Frames(4);
  EXPECT_FLOAT_EQ(blue->color().a, 0.25f);
}

// Each pair is a script that must fail and a piece of the message it must give.
TEST_F(TweenBindingsTest, BadCallsNameTheMember) {
  Run("handle = AniHelper.move(go, 1, 0, 0, 1, true)");
  // For handle methods the argument number leaves out the handle itself: handle:SetDelay('soon')
  // complains about #1. Calling handle.Kill(go) with a dot passes the wrong receiver, which must
  // be refused too.
  ExpectFailures({
      {"AniHelper.AniDoSmoothInt({1}, 2, 1)",
       "AniHelper.AniDoSmoothInt: the completion function is missing"},
      {"AniHelper.AniDoSmoothInt(nil, 2, 1, function() end)",
       "AniHelper.AniDoSmoothInt: the table is missing"},
      {"AniHelper.AniDoSmoothInt(5, 2, 1, function() end)",
       "bad argument #1 to 'AniHelper.AniDoSmoothInt' (table expected"},
      {"AniHelper.move(nil, 1, 2, 3, 1, true)", "AniHelper.move: the scene object is missing"},
      {"AniHelper.move(go, 'far', 2, 3, 1, true)", "bad argument #2 to 'AniHelper.move'"},
      {"AniHelper.AniDOScale(go, 'a')",
       "no form of 'AniHelper.AniDOScale' takes (userdata, string)"},
      {"AnimHelper.DoSmoothInt('x', 1, 1, function() end)", "no form of 'AnimHelper.DoSmoothInt'"},
      {"AnimHelper.DoSmoothText(nil, 1, 1, function() end)", "AnimHelper.DoSmoothText"},
      {"AnimHelper.SlideTo(nil, nil, 1, 1)", "AnimHelper.SlideTo"},
      {"AniHelper.SetMatAlpha({1}, 50)",
       "AniHelper.SetMatAlpha: element 1 of the table is not a material"},
      {"AniHelper.AniDOKillTable({1})",
       "bad argument #1 to 'AniHelper.AniDOKillTable' (array of Tween handles expected"},
      {"AniHelper.AniDOKill(5)", "'AniHelper.AniDOKill'"},
      {"Com.Zq.Utils.ValueTweenHelper.To(nil, function() end, 1, 1)",
       "ValueTweenHelper.To: the getter is missing"},
      {"Com.Zq.Utils.ValueTweenHelper.To(function() return 'x' end, function() end, 1, 1)",
       "Com.Zq.Utils.ValueTweenHelper.To: the getter returned string, not a number"},
      {"handle:SetEase('Wobbly')", "Tween:SetEase: \"Wobbly\" is not an ease"},
      {"handle:SetEase(99)", "Tween:SetEase: 99 is not an ease"},
      {"handle:SetLoops(2, 'Pingpong')", "Tween:SetLoops: \"Pingpong\" is not a loop mode"},
      {"handle:SetDelay('soon')", "bad argument #1 to 'Tween:SetDelay'"},
      {"handle:OnComplete(3)", "bad argument #1 to 'Tween:OnComplete' (function expected"},
      {"handle.Kill(go)", "Tween:Kill"},
      {"handle.elapsed = 2", "elapsed"},
      {"Ease.Linear = 3", "'Linear' of Ease is read-only"},
      {"Direction.x = 1", "'x' of Direction is read-only"},
      {"Direction('y')", "bad argument #1 to 'Direction.New'"},
  });
}

}  // namespace
