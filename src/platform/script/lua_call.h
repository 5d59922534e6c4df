#pragma once

// Typed calls of script functions by dotted name, without building a value list: for the shell's
// hot paths (events raised every frame, contact reports).

#include <string_view>

#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"

namespace engine {

// Calls the function at `name` with the arguments and drops its results. False when there is no
// function there (nothing is called) or when it failed (logged with its traceback).
template <class... A>
bool CallByName(LuaState& state, std::string_view name, const A&... args) {
  lua_State* L = state.L();
  state.PushTraceback();
  state.PushGlobal(name);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 2);
    return false;
  }
  (LuaType<std::remove_cvref_t<A>>::Push(L, args), ...);
  return state.PCallWithHandler(static_cast<int>(sizeof...(A)));
}

}  // namespace engine
