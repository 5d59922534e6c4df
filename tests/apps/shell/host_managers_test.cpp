// The host object that MainFunc receives, seen from a script: every manager of the registry that
// has a script surface is found on it under its registry name, as its bound class.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "boot/start_up_command.h"
#include "platform/framework/manager_registry.h"
#include "platform/script/lua_state.h"
#include "script/lua_manager.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;

// The C++ half brings the managers up with the StartUp command; the checks themselves are Lua
// asserts in Check, so a missing manager or method surfaces as a failed script call.
TEST(HostManagersTest, ScriptsFindEveryScriptVisibleManagerOnTheHostAsItsBoundClass) {
  TestEngine engine;
  std::vector<std::string> errors;
  // Keeps messages of level Error and above, so that a failed call further down can show the
  // reason logged last.
  engine->log().AddReceiver(
      [&errors](const std::string& message, const std::string&, engine::LogLevel level) {
        if (level >= engine::LogLevel::Error) errors.push_back(message);
      });
  // Classes, script bindings and the start-up command are all registered before StartUp is sent,
  // since the command works with what it finds registered.
  shell::RegisterShellClasses(engine->classes());
  shell::AddShellBindings(engine->Service<engine::ScriptBindings>());
  RegisterStartUpCommand(*engine);
  engine::SceneObject& host = engine->CreateObject("GameManager");
  auto& registry = engine->Service<engine::ManagerRegistry>();
  ASSERT_TRUE(registry.SendCommand("StartUp"));
  auto* lua = registry.GetManager<LuaManager>("LuaManager");
  ASSERT_NE(lua, nullptr);
  ASSERT_NE(lua->lua(), nullptr);
  // Dereferenced only after both null checks above, which end the test at once.
  engine::LuaState& state = *lua->lua();
  state.Start();
  // Running this chunk only defines the global function Check; its asserts run when CallFunction
  // invokes it.
  ASSERT_TRUE(state.DoString(R"(
    function Check(host)
      local lua = host:GetComponent("LuaManager")
      assert(lua ~= nil, "LuaManager not found")
      assert(type(lua.CallFunction) == "function" and type(lua.LuaGC) == "function")
      assert(type(lua.DoFile) == "function")
      lua:LuaGC()
      local game = host:GetComponent("GameManager")
      assert(game ~= nil, "GameManager not found")
      assert(type(game.OnResInitFinish) == "function")
      game.StartFromLoadingScene = true
      assert(game.StartFromLoadingScene == true)
      local resources = host:GetComponent("ResourceManager")
      assert(resources ~= nil and type(resources.LoadSprite) == "function", "ResourceManager")
      local timers = host:GetComponent("Com.Zq.Utils.TimerTools")
      assert(timers ~= nil and type(timers.AddAction) == "function", "TimerTools")
      assert(timers == Com.Zq.Utils.TimerTools.Instance)
      return true
    end
  )"));
  std::optional<engine::ValueList> result = state.CallFunction("Check", {engine::Value(&host)});
  // back() on an empty vector is undefined behaviour, hence the test for empty first.
  ASSERT_TRUE(result.has_value()) << (errors.empty() ? "" : errors.back());
  ASSERT_EQ(result->size(), 1u);
  // Check reaches its return only when no assert raised an error, so true stands for the whole
  // list.
  EXPECT_EQ(result->front(), engine::Value(true));
}

}  // namespace
