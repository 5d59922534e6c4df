#pragma once

// Small conversions between Lua values and the module's C++ side, shared by the encoder, the
// decoder and the reflection functions. Failures throw PbError; nothing here raises a Lua
// error itself.

#include <cstdint>
#include <lua.hpp>
#include <string>
#include <string_view>

namespace engine::pb {

// The Lua type name of the value at `index` ("no value" past the top).
const char* LuaTypeName(lua_State* L, int index);

// Argument checks for the function `fn` (as scripts call it, e.g. "pb.encode"): the string (a
// Lua string, not a number) or table at `arg`, otherwise "bad argument #<arg> to '<fn>' (<kind>
// expected, got <type>)". The returned view lives as long as the value stays on the stack.
std::string_view CheckStringArg(lua_State* L, int arg, const char* fn);
void CheckTableArg(lua_State* L, int arg, const char* fn);

// The number as Lua prints it (%.14g).
std::string FormatNumber(lua_Number value);

// Integral numbers within [-2^53, 2^53] are exact as Lua numbers; larger magnitudes are pushed
// as decimal strings so that no digit is lost.
void PushInt64(lua_State* L, std::int64_t value);
void PushUInt64(lua_State* L, std::uint64_t value);

}  // namespace engine::pb
