#pragma once

// A raw LuaJIT state with the standard libraries and the "pb" module as the global `pb`, for
// tests that drive the module the way game scripts do and assert in Lua.
//
// Lua helpers defined in every state:
//   eq(actual, expected [, what])     raises "<what>: expected <e>, got <a>" unless equal
//   expect_error(text, f, ...)        raises unless f(...) fails with a message containing text
// Globals: DESC_ALL, DESC_DEMO_ONLY, DESC_COMMON (paths of the compiled fixture sets) and
// BUILD_DIR (a folder for scratch files).

#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>

namespace engine::pb::test {

struct LuaCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};
using LuaPtr = std::unique_ptr<lua_State, LuaCloser>;

// A new state set up as described above.
LuaPtr NewPbState();

// Runs `code` in `L`; "" on success, else the error message with a traceback.
std::string RunLua(lua_State* L, const std::string& code);

class LuaPbTest : public ::testing::Test {
 protected:
  LuaPbTest() : state_(NewPbState()) {}
  lua_State* L() const { return state_.get(); }
  std::string Run(const std::string& code) { return RunLua(L(), code); }

 private:
  LuaPtr state_;
};

}  // namespace engine::pb::test
