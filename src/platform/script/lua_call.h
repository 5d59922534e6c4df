#pragma once

// Typed calls of script functions by dotted name, without building a value list: for the shell's
// hot paths (events raised every frame, contact reports). The whole call is inlined at its call
// site and makes as few calls into the Lua machine as it can: the handler comes from its kept
// registry reference, a plain global name given as a C string is one table read, and the stack
// height is only looked at when an argument fails to cross. bench/script_bench.cpp measures it
// beside the hand-written lua_getglobal + lua_pcall.

#include <exception>
#include <string_view>

#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"
#include "platform/script/stack_guard.h"

namespace engine {

namespace detail {

inline bool HasDot(std::string_view name) {
  for (char c : name) {
    if (c == '.') return true;
  }
  return false;
}
// One pass over a C string, without measuring it first.
inline bool HasDot(const char* name) {
  for (; *name != '\0'; ++name) {
    if (*name == '.') return true;
  }
  return false;
}

// Pushes the function at `name` above the handler just pushed. False, with both gone, when no
// function is there.
inline bool PushFunction(LuaState& state, lua_State* L, std::string_view name) {
  if (!HasDot(name)) {
    lua_pushlstring(L, name.data(), name.size());
    lua_gettable(L, LUA_GLOBALSINDEX);
  } else {
    state.PushGlobal(name);
  }
  if (lua_type(L, -1) == LUA_TFUNCTION) return true;
  lua_pop(L, 2);
  return false;
}
inline bool PushFunction(LuaState& state, lua_State* L, const char* name) {
  if (!HasDot(name)) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
  } else {
    state.PushGlobal(name);
  }
  if (lua_type(L, -1) == LUA_TFUNCTION) return true;
  lua_pop(L, 2);
  return false;
}

// Pushes the arguments above the handler and the function already pushed, calls the function
// and drops its results and the handler. False when an argument cannot cross (logged) or when
// the call failed (logged with its traceback); either way the handler and the function are gone.
template <class... A>
bool CallPushed(LuaState& state, lua_State* L, const A&... args) {
  constexpr int n = static_cast<int>(sizeof...(A));
  if constexpr (n > 0) {
    try {
      (LuaType<std::remove_cvref_t<A>>::Push(L, args), ...);
    } catch (const std::exception& e) {
      state.DropFailedCall(e.what());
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

template <class Name, class... A>
bool CallByName(LuaState& state, Name name, const A&... args) {
  lua_State* L = state.L();
  StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state.tracebackRef());
  if (!PushFunction(state, L, name)) return false;
  return CallPushed(state, L, args...);
}

}  // namespace detail

// Calls the function at `name` with the arguments and drops its results. False when there is no
// function there (nothing is called), when an argument cannot cross (logged) or when the call
// failed (logged with its traceback). The stack is left as it was.
template <class... A>
bool CallByName(LuaState& state, std::string_view name, const A&... args) {
  return detail::CallByName(state, name, args...);
}
// The same for a name given as a C string (a literal at the call site).
template <class... A>
bool CallByName(LuaState& state, const char* name, const A&... args) {
  return detail::CallByName(state, name, args...);
}

}  // namespace engine
