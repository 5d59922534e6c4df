// Handles on the script function at a global name: a live handle calls what the name holds at
// each call, as a call by name does; a pinned one keeps its function until Resolve. Both are
// protected calls that leave the stack as they found it, and neither may touch a closed state.

#include "platform/script/global_function.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "binder_fixture.h"
#include "platform/script/script_error_log.h"

namespace global_function_fixture {
// A class the scripts may see, but that no test registers: pushing one cannot succeed.
struct Unregistered {};
}  // namespace global_function_fixture

template <>
struct engine::IsScriptClass<global_function_fixture::Unregistered> : std::true_type {};

namespace {

using engine::GlobalFunction;
using ::testing::HasSubstr;

class GlobalFunctionTest : public engine::testing::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    lua->Start();
    top = lua_gettop(lua->L());
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(lua->L()), top);
    ScriptFixture::TearDown();
  }
  // Calls the handle and answers the global `got` the script functions set ("" for nil).
  std::string CallAndSee(const GlobalFunction& handle, bool expected) {
    Run("got = nil");
    EXPECT_EQ(handle.Call(2.0, std::string("x")), expected);
    Run("got = tostring(got)");
    lua->PushGlobal("got");
    std::string seen = lua_tostring(lua->L(), -1);
    lua_pop(lua->L(), 1);
    return seen == "nil" ? "" : seen;
  }

  int top = 0;
};

TEST_F(GlobalFunctionTest, ALiveHandleCallsWhatTheNameHoldsAtEachCall) {
  Run("function OnFrame(n, s) got = 'first ' .. n .. s end");
  const GlobalFunction plain(*lua, "OnFrame");
  const GlobalFunction dotted(*lua, "Panel.OnClick");
  EXPECT_EQ(CallAndSee(plain, true), "first 2x");

  Run("OnFrame = function(n) got = 'second ' .. n end");
  EXPECT_EQ(CallAndSee(plain, true), "second 2");
  // A cleared name calls nothing and logs nothing.
  Run("OnFrame = nil");
  EXPECT_EQ(CallAndSee(plain, false), "");
  Run("OnFrame = 42");
  EXPECT_EQ(CallAndSee(plain, false), "");
  Run("function OnFrame() got = 'again' end");
  EXPECT_EQ(CallAndSee(plain, true), "again");

  // Every part of a dotted name is read again: a replaced table is seen.
  EXPECT_EQ(CallAndSee(dotted, false), "");
  Run("Panel = {OnClick = function() got = 'panel one' end}");
  EXPECT_EQ(CallAndSee(dotted, true), "panel one");
  Run("Panel = {OnClick = function() got = 'panel two' end}");
  EXPECT_EQ(CallAndSee(dotted, true), "panel two");
  Run("Panel = 'not a table'");
  EXPECT_EQ(CallAndSee(dotted, false), "");
  // The globals' metatable is honoured, as a call by name honours it.
  Run("Panel = nil setmetatable(_G, {__index = function(_, k) "
      "if k == 'OnFrame2' then return function() got = 'from __index' end end end})");
  EXPECT_EQ(CallAndSee(GlobalFunction(*lua, "OnFrame2"), true), "from __index");
  Run("setmetatable(_G, nil)");
  EXPECT_TRUE(errors.empty());
}

TEST_F(GlobalFunctionTest, APinnedHandleKeepsItsFunctionUntilResolved) {
  Run("function OnFrame() got = 'first' end");
  GlobalFunction pinned(*lua, "OnFrame", GlobalFunction::Pinned);
  Run("function OnFrame() got = 'second' end");
  EXPECT_EQ(CallAndSee(pinned, true), "first");
  Run("OnFrame = nil");
  EXPECT_EQ(CallAndSee(pinned, true), "first");

  EXPECT_FALSE(pinned.Resolve());
  EXPECT_EQ(CallAndSee(pinned, false), "");
  Run("function OnFrame() got = 'third' end");
  EXPECT_EQ(CallAndSee(pinned, false), "");
  EXPECT_TRUE(pinned.Resolve());
  EXPECT_EQ(CallAndSee(pinned, true), "third");

  // Made before its function exists: calls nothing until resolved.
  GlobalFunction early(*lua, "Later.Run", GlobalFunction::Pinned);
  EXPECT_EQ(CallAndSee(early, false), "");
  Run("Later = {Run = function() got = 'later' end}");
  EXPECT_TRUE(early.Resolve());
  EXPECT_EQ(CallAndSee(early, true), "later");
  EXPECT_TRUE(errors.empty());
}

TEST_F(GlobalFunctionTest, FailedCallsAreLoggedAndLeaveTheStackAsItWas) {
  Run("calls = 0 function Take(a, b) calls = calls + 1 if a == 0 then error('refused zero') end "
      "end");
  for (GlobalFunction::Binding binding : {GlobalFunction::Live, GlobalFunction::Pinned}) {
    SCOPED_TRACE(binding == GlobalFunction::Live ? "live" : "pinned");
    // The same error again within a second is counted rather than logged.
    engine->Step(engine::ScriptErrorLog::kInterval);
    const GlobalFunction take(*lua, "Take", binding);
    errors.clear();
    EXPECT_FALSE(take.Call(0.0, 1.0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("refused zero"));
    EXPECT_THAT(traces[0], HasSubstr("stack traceback:"));
    EXPECT_EQ(lua_gettop(lua->L()), top);

    // An argument that cannot cross: logged, and the function is not called.
    Run("calls = 0");
    global_function_fixture::Unregistered unregistered;
    EXPECT_FALSE(take.Call(1.0, &unregistered));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("not registered for scripts"));
    EXPECT_EQ(lua_gettop(lua->L()), top);
    EXPECT_TRUE(take.Call(1.0, 2.0));
    Run("assert(calls == 1, calls)");
  }
}

TEST_F(GlobalFunctionTest, MovedAndOrphanedHandlesCallNothing) {
  Run("function Tick() got = 'tick' end");
  GlobalFunction first(*lua, "Tick", GlobalFunction::Pinned);
  GlobalFunction second = std::move(first);
  EXPECT_EQ(CallAndSee(first, false), "");  // NOLINT(bugprone-use-after-move): the moved-from state
  EXPECT_EQ(CallAndSee(second, true), "tick");
  GlobalFunction third(*lua, "Tick");
  third = std::move(second);
  EXPECT_EQ(third.binding(), GlobalFunction::Pinned);
  EXPECT_EQ(CallAndSee(third, true), "tick");
  EXPECT_FALSE(GlobalFunction().Call(1.0));

  // Handles that outlive their state call nothing, and free nothing when they go.
  GlobalFunction live(*lua, "Tick");
  lua.reset();
  EXPECT_FALSE(live.Call());
  EXPECT_FALSE(third.Call());
  EXPECT_FALSE(third.Resolve());
  lua = std::make_unique<engine::LuaState>(*engine);
  top = lua_gettop(lua->L());
}

}  // namespace
