// The Lua stack guard, and the binding layer's errors under it: a binding whose result cannot
// cross, or that throws after reading heap-holding arguments, fails as a Lua error in the calling
// script, with every C++ object of the thunk destroyed (AddressSanitizer's leak check sees each
// one) and the stack balanced (the thunks' own guards would stop the test otherwise).

#include "platform/script/stack_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "binder_fixture.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_call.h"

namespace stack_guard_fixture {

// A class the scripts may see, but that no test registers: pushing one cannot succeed.
struct Unbound {
  int value = 0;
};

struct Calls {};

Unbound* MakeUnbound(std::string label, std::vector<std::string> tags) {
  static Unbound made;
  made.value = static_cast<int>(label.size() + tags.size());
  return &made;
}

int ThrowAfterReading(std::string label, std::vector<std::string> tags) {
  throw engine::ScriptError("refused " + label.substr(0, 4) + " with " +
                            std::to_string(tags.size()) + " tags");
}

}  // namespace stack_guard_fixture

template <>
struct engine::IsScriptClass<stack_guard_fixture::Unbound> : std::true_type {};

namespace {

using engine::StackGuard;
using ::testing::HasSubstr;
using namespace stack_guard_fixture;

class StackGuardTest : public engine::testing::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    engine::BindClass<Calls>(*lua, "Calls")
        .StaticFunction<&MakeUnbound>("MakeUnbound")
        .StaticFunction<&ThrowAfterReading>("ThrowAfterReading");
    lua->Start();
  }
};

TEST_F(StackGuardTest, BindingsThatErrRaiseInTheScriptAndLeaveTheStackBalanced) {
  lua_State* L = lua->L();
  const int top = lua_gettop(L);
  // Long texts, so that each argument owns heap memory the thunk must free.
  Run(R"(
    local long = string.rep("label", 40)
    local tags = {}
    for i = 1, 50 do tags[i] = string.rep("t", 30) .. i end
    for round = 1, 20 do
      local ok, err = pcall(Calls.MakeUnbound, long, tags)
      assert(not ok and err:find("not registered for scripts"), err)
      ok, err = pcall(Calls.ThrowAfterReading, long, tags)
      assert(not ok and err == "refused labe with 50 tags", err)
    end
  )");
  EXPECT_EQ(lua_gettop(L), top);

  // Unprotected in the script: the error reaches the host's protected call with its traceback.
  EXPECT_THAT(Fail("Calls.MakeUnbound('x', {})"), HasSubstr("not registered for scripts"));
  EXPECT_THAT(traces.back(), HasSubstr("stack traceback:"));
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(StackGuardTest, ACallFromCppWithAnArgumentThatCannotCrossIsAFailedCall) {
  lua_State* L = lua->L();
  const int top = lua_gettop(L);
  Run("called = 0 function Take(a, b) called = called + 1 end");
  Unbound unbound;
  errors.clear();
  EXPECT_FALSE(engine::CallByName(*lua, "Take", 1.0, &unbound));
  EXPECT_EQ(lua_gettop(L), top);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("not registered for scripts"));
  Run("assert(called == 0)");
  // The same call with arguments that cross goes through.
  EXPECT_TRUE(engine::CallByName(*lua, "Take", 1.0, 2.0));
  Run("assert(called == 1)");
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(StackGuardTest, APrintWhoseTostringErrsFailsInTheScriptOnly) {
  Run(R"(
    local bad = setmetatable({}, {__tostring = function() error("no text for this") end})
    local ok, err = pcall(print, "before", bad)
    assert(not ok and err:find("no text for this"), err)
    print("after", 1, nil)
  )");
  EXPECT_EQ(infos.back(), "after\t1\tnil");
}

#ifndef NDEBUG
TEST(StackGuardDeathTest, AnUnbalancedScopeStopsTheProgramWithBothHeights) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        lua_State* L = luaL_newstate();
        StackGuard guard(L);
        lua_pushnil(L);
      },
      "Lua stack unbalanced: a scope that started at 0 and was to leave \\+0 ended at 1");
  EXPECT_DEATH(
      {
        lua_State* L = luaL_newstate();
        lua_pushnil(L);
        StackGuard guard(L, 1);
        lua_pop(L, 1);
      },
      "started at 1 and was to leave \\+1 ended at 0");
}
#endif

TEST(StackGuardScopeTest, BalancedScopesAndScopesLeftByAnExceptionPass) {
  lua_State* L = luaL_newstate();
  {
    StackGuard guard(L, 2);
    lua_pushnil(L);
    lua_pushnil(L);
  }
  {
    StackGuard guard(L);
    lua_pushnil(L);
    guard.Expect(1);
  }
  EXPECT_EQ(lua_gettop(L), 3);
  // Left unbalanced by a throw: the catcher resets the stack, the guard does not judge.
  EXPECT_THROW(
      {
        StackGuard guard(L);
        lua_pushnil(L);
        throw std::runtime_error("thrown");
      },
      std::runtime_error);
  EXPECT_EQ(lua_gettop(L), 4);
  lua_close(L);
}

}  // namespace
