// Feeds arbitrary bytes to pb.decode, as messages arrive from the game server, against a loaded
// schema with every scalar kind, maps, oneofs, enums, proto2 defaults and a recursive message.
// The first byte picks the message type, the rest is the wire data. "bad data" is expected; a
// crash, a sanitizer report or an error other than a Lua error is a bug. What decodes must encode
// again and decode to a message of the same size.
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <lua.hpp>
#include <memory>

#include "platform/script/pb/lua_pb.h"

namespace {

struct LuaCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

constexpr const char* kTypes[] = {"demo.Player",   "demo.Player.Stats", "demo.Item",
                                  "demo.PlayerV1", "legacy.Config",     "demo.common.Vec2"};

// decode(type, data) -> nil, or the byte size of the re-encoded message.
constexpr const char* kRoundTrip = R"lua(
local type, data = ...
local ok, decoded = pcall(pb.decode, type, data)
if not ok then
  if not tostring(decoded):find("bad data", 1, true) then error(decoded) end
  return nil
end
local again = pb.encode(type, decoded)
local twice = pb.encode(type, pb.decode(type, again))
if #twice ~= #again then error("re-encoding changed the size: " .. #again .. " then " .. #twice) end
return #again
)lua";

lua_State* State() {
  static const std::unique_ptr<lua_State, LuaCloser> state = [] {
    // The library's own complaints about bad input would flood the output.
    google::protobuf::SetLogHandler(nullptr);
    std::unique_ptr<lua_State, LuaCloser> s(luaL_newstate());
    lua_State* L = s.get();
    luaL_openlibs(L);
    lua_pushcfunction(L, &luaopen_pb);
    lua_call(L, 0, 1);
    lua_setglobal(L, "pb");
    const std::string load = std::string("assert(pb.loadfile('") + PB_FUZZ_SCHEMA + "'))";
    if (luaL_dostring(L, load.c_str()) != 0 || luaL_loadstring(L, kRoundTrip) != 0) {
      std::fprintf(stderr, "pb fuzz: %s\n", lua_tostring(L, -1));
      std::abort();
    }
    lua_setglobal(L, "round_trip");
    return s;
  }();
  return state.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  lua_State* L = State();
  const int top = lua_gettop(L);
  lua_getglobal(L, "round_trip");
  lua_pushstring(L, kTypes[data[0] % std::size(kTypes)]);
  lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    std::fprintf(stderr, "pb fuzz: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_settop(L, top);
  return 0;
}
