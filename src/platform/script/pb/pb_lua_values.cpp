/*
 * Checks script arguments and carries numbers between Lua and C++. A failed check ends in
 * BadArgument, which throws PbError, while the two 64-bit pushes pick a Lua number or a decimal
 * string by one shared limit.
 */
#include "platform/script/pb/pb_lua_values.h"

#include <cstdio>

#include "platform/script/pb/pb_error.h"

namespace engine::pb {

namespace {

// A double has 53 significant bits, so 2^53 + 1 is the first whole number it cannot hold.
constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;

[[noreturn]] void BadArgument(lua_State* L, int arg, const char* fn, const char* expected) {
  throw PbError("bad argument #" + std::to_string(arg) + " to '" + fn + "' (" + expected +
                " expected, got " + LuaTypeName(L, arg) + ")");
}

}  // namespace

const char* LuaTypeName(lua_State* L, int index) {
  return lua_typename(L, lua_type(L, index));
}

std::string_view CheckStringArg(lua_State* L, int arg, const char* fn) {
  // Tested first because lua_tolstring would accept a number and convert it in place.
  if (lua_type(L, arg) != LUA_TSTRING) BadArgument(L, arg, fn, "string");
  std::size_t size = 0;
  const char* data = lua_tolstring(L, arg, &size);
  return {data, size};
}

void CheckTableArg(lua_State* L, int arg, const char* fn) {
  if (lua_type(L, arg) != LUA_TTABLE) BadArgument(L, arg, fn, "table");
}

std::string FormatNumber(lua_Number value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

void PushInt64(lua_State* L, std::int64_t value) {
  // Negating as unsigned avoids overflow for the lowest int64: its magnitude comes out as 2^63, so
  // it is pushed as a string.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  if (magnitude <= kExactLimit) {
    lua_pushnumber(L, static_cast<lua_Number>(value));
  } else {
    const std::string text = std::to_string(value);
    lua_pushlstring(L, text.data(), text.size());
  }
}

void PushUInt64(lua_State* L, std::uint64_t value) {
  if (value <= kExactLimit) {
    lua_pushnumber(L, static_cast<lua_Number>(value));
  } else {
    const std::string text = std::to_string(value);
    lua_pushlstring(L, text.data(), text.size());
  }
}

}  // namespace engine::pb
