#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/script/lua_state.h"
#include "support/test_engine.h"

namespace engine::testing {

// An engine with a Lua state and the error lines the state logged.
struct ScriptFixture : ::testing::Test {
  TestEngine engine;
  std::unique_ptr<LuaState> lua;
  std::vector<std::string> errors;
  std::vector<std::string> traces;
  std::vector<std::string> infos;
  int receiver = 0;

  void SetUp() override {
    receiver = engine->log().AddReceiver(
        [this](const std::string& message, const std::string& trace, LogLevel level) {
          if (level == LogLevel::Info) {
            infos.push_back(message);
          } else if (level >= LogLevel::Error) {
            errors.push_back(message);
            traces.push_back(trace);
          }
        });
    lua = std::make_unique<LuaState>(*engine);
  }
  void TearDown() override {
    lua.reset();
    engine->log().RemoveReceiver(receiver);
  }

  // Runs a chunk and expects it to succeed (its asserts hold).
  void Run(const std::string& code) {
    errors.clear();
    bool ok = lua->DoString(code, "=test");
    EXPECT_TRUE(ok) << (errors.empty() ? "" : errors.front());
  }
  // Runs a chunk expected to fail and answers the logged error message.
  std::string Fail(const std::string& code) {
    errors.clear();
    EXPECT_FALSE(lua->DoString(code, "=test"));
    EXPECT_EQ(errors.size(), 1u);
    return errors.empty() ? std::string() : errors.front();
  }
};

}  // namespace engine::testing
