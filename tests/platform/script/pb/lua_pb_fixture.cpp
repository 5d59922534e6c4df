/*
 * Builds the Lua states the pb tests run in and executes test code in them. NewPbState opens the
 * libraries and the module, sets the path globals and then runs the prelude through RunLua, so
 * later chunks can rely on all of these.
 */
#include "lua_pb_fixture.h"

#include "platform/script/pb/lua_pb.h"

namespace engine::pb::test {

namespace {

// Level 2 in these error calls puts the blame on the line that called the helper, so a failure
// points at the test's own line.
constexpr const char* kPrelude = R"lua(
function eq(actual, expected, what)
  if actual ~= expected then
    error((what or "value") .. ": expected " .. tostring(expected) .. " (" .. type(expected) ..
          "), got " .. tostring(actual) .. " (" .. type(actual) .. ")", 2)
  end
end
function expect_error(text, f, ...)
  local ok, err = pcall(f, ...)
  if ok then error("expected an error containing '" .. text .. "'", 2) end
  if not tostring(err):find(text, 1, true) then
    error("error '" .. tostring(err) .. "' does not contain '" .. text .. "'", 2)
  end
end
)lua";

}  // namespace

LuaPtr NewPbState() {
  LuaPtr state(luaL_newstate());
  lua_State* L = state.get();
  luaL_openlibs(L);
  lua_pushcfunction(L, &luaopen_pb);
  // This call is unprotected, so an error while opening the module would end in Lua's panic
  // handler instead of a test failure.
  lua_call(L, 0, 1);
  lua_setglobal(L, "pb");
  for (const auto& [name, value] :
       {std::pair{"DESC_ALL", PB_DESC_ALL}, std::pair{"DESC_DEMO_ONLY", PB_DESC_DEMO_ONLY},
        std::pair{"DESC_COMMON", PB_DESC_COMMON}, std::pair{"BUILD_DIR", PB_TEST_BUILD_DIR}}) {
    lua_pushstring(L, value);
    lua_setglobal(L, name);
  }
  const std::string error = RunLua(L, kPrelude);
  EXPECT_EQ(error, "");
  return state;
}

std::string RunLua(lua_State* L, const std::string& code) {
  const int base = lua_gettop(L);
  // The traceback function goes below the chunk, at base + 1, because lua_pcall needs its handler
  // at a fixed index and runs it before the stack unwinds.
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_remove(L, -2);
  std::string error;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 ||
      lua_pcall(L, 0, 0, base + 1) != 0) {
    // lua_tostring gives null for an error value that is neither a string nor a number, such as a
    // table.
    const char* message = lua_tostring(L, -1);
    error = message != nullptr ? message : "(non-string error)";
  }
  // Drops the handler and a possible message, so repeated runs leave the stack at its old height.
  lua_settop(L, base);
  return error;
}

}  // namespace engine::pb::test
