#pragma once

// Typed calls of script functions by dotted name, without building a value list: for the shell's
// hot paths (events raised every frame, contact reports). The whole call is inlined at its call
// site: the handler comes from its kept registry reference and a plain global name is one
// table read, so a call by name costs about what the hand-written lua_getglobal + lua_pcall
// does (bench/script_bench.cpp measures both).

#include <exception>
#include <string_view>

#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"
#include "platform/script/stack_guard.h"

namespace engine {

// Calls the function at `name` with the arguments and drops its results. False when there is no
// function there (nothing is called), when an argument cannot cross (logged) or when the call
// failed (logged with its traceback). The stack is left as it was.
template <class... A>
bool CallByName(LuaState& state, std::string_view name, const A&... args) {
  lua_State* L = state.L();
  const int base = lua_gettop(L);
  StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state.tracebackRef());
  if (name.find('.') == std::string_view::npos) {
    lua_pushlstring(L, name.data(), name.size());
    lua_gettable(L, LUA_GLOBALSINDEX);
  } else {
    state.PushGlobal(name);
  }
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 2);
    return false;
  }
  constexpr int n = static_cast<int>(sizeof...(A));
  if constexpr (n > 0) {
    try {
      (LuaType<std::remove_cvref_t<A>>::Push(L, args), ...);
    } catch (const std::exception& e) {
      lua_settop(L, base);
      state.ReportError(e.what());
      return false;
    }
  }
  if (lua_pcall(L, n, 0, -(n + 2)) == 0) {
    lua_pop(L, 1);
    return true;
  }
  state.ReportFailedCall();
  return false;
}

}  // namespace engine
