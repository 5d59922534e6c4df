#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/script/lua_state.h"
#include "support/test_engine.h"

namespace engine::testing {

// One call that must fail, and a part of the error it raises.
struct BadCall {
  const char* code;
  const char* message;
};

// An engine set up as the shell sets it up (its component classes described, the ScriptBindings
// service filled by AddShellBindings) and a started Lua state with every registrar run, plus the
// error lines it logged.
class ShellLuaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::RegisterShellClasses(engine->classes());
    shell::AddShellBindings(engine->Service<ScriptBindings>());
    receiver = engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          if (level >= LogLevel::Error) errors.push_back(message);
        });
    lua = std::make_unique<LuaState>(*engine);
    engine->Service<ScriptBindings>().RegisterAll(*lua);
    lua->Start();
  }
  void TearDown() override {
    lua.reset();
    engine->log().RemoveReceiver(receiver);
  }

  // Runs a chunk that must succeed (its asserts hold).
  void Run(const std::string& code) { Run(*lua, code); }
  void Run(LuaState& state, const std::string& code) {
    errors.clear();
    EXPECT_TRUE(state.DoString(code, "=test")) << (errors.empty() ? "" : errors.front());
  }
  // Runs a chunk that must fail and answers the logged error.
  std::string Fail(const std::string& code) { return Fail(*lua, code); }
  std::string Fail(LuaState& state, const std::string& code) {
    errors.clear();
    EXPECT_FALSE(state.DoString(code, "=test")) << code;
    return errors.empty() ? std::string() : errors.front();
  }
  void ExpectFailures(const std::vector<BadCall>& calls) {
    for (const BadCall& call : calls) {
      EXPECT_THAT(Fail(call.code), ::testing::HasSubstr(call.message)) << call.code;
    }
  }
  // Makes a global of a state hold a value (an engine object, a number, ...).
  void SetGlobal(const std::string& name, const Value& value) { SetGlobal(*lua, name, value); }
  void SetGlobal(LuaState& state, const std::string& name, const Value& value) {
    ASSERT_TRUE(state.DoString("function __set(v) " + name + " = v end"));
    ASSERT_TRUE(state.CallFunction("__set", {value}).has_value());
  }

  void SetGlobal(LuaState& state, const std::string& name, Component* component) {
    SetGlobal(state, name, Value(component));
  }

  TestEngine engine;
  std::unique_ptr<LuaState> lua;
  std::vector<std::string> errors;
  int receiver = 0;
};

}  // namespace engine::testing
