#pragma once

// A handle on the script function at a global name, for C++ code that calls the same function
// many times (an event raised every frame, a contact report). It is made once from the name and
// called like a call by name (lua_call.h): protected with the state's traceback handler, false
// when no function is there (nothing is called, nothing is logged), when an argument cannot
// cross (logged) or when the call failed (logged with its traceback); the stack is left as it
// was. bench/script_bench.cpp measures both kinds beside the hand-written call.
//
// What a handle calls when a script assigns something else to the name:
//
//   GlobalFunction::Live    (the default) reads the name again at every call, so it calls what
//                           the name holds now, exactly as a call by name would: a function a
//                           script assigned later, nothing once the name was cleared, and a
//                           table on a dotted path that was replaced. It keeps the name's parts
//                           as interned Lua strings, so a call neither scans nor hashes the
//                           name again. Use it wherever a call by name would be used.
//   GlobalFunction::Pinned  keeps the function that was at the name when the handle was made
//                           (or when Resolve last ran) and calls that one, whatever the name
//                           holds later. Only for callers that own the function's lifetime:
//                           they made the function or the script that defines it, and call
//                           Resolve after any step that may define it again (a script reload).
//
// The handle holds registry references and frees them when it is destroyed. It may outlive its
// state: it then calls nothing and frees nothing. Move-only; main thread only, like the state.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/script/lua_call.h"
#include "platform/script/lua_state.h"
#include "platform/script/stack_guard.h"

namespace engine {

class GlobalFunction {
 public:
  enum Binding { Live, Pinned };

  GlobalFunction() = default;
  // `dottedName` as for LuaState::PushGlobal ("OnFrame", "Panel.OnButtonClick").
  GlobalFunction(LuaState& state, std::string_view dottedName, Binding binding = Live);
  ~GlobalFunction();
  GlobalFunction(GlobalFunction&& other) noexcept;
  GlobalFunction& operator=(GlobalFunction&& other) noexcept;
  GlobalFunction(const GlobalFunction&) = delete;
  GlobalFunction& operator=(const GlobalFunction&) = delete;

  Binding binding() const { return binding_; }
  // A pinned handle takes the function the name holds now; false (and the handle calls nothing)
  // when there is none. A live handle has nothing to take and answers whether a function is there.
  bool Resolve();

  template <class... A>
  bool Call(const A&... args) const {
    if (!Open()) return false;
    lua_State* L = state_->L();
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state_->tracebackRef());
    if (!PushFunction(L)) return false;
    return detail::CallPushed(*state_, L, args...);
  }

 private:
  // Pushes the function above the handler just pushed; false, with the handler gone, when there
  // is none.
  bool PushFunction(lua_State* L) const {
    if (binding_ == Live) return PushCurrent(L);
    if (function_ != LUA_NOREF) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, function_);
      return true;
    }
    lua_settop(L, -2);
    return false;
  }
  // The same with what the name holds now.
  bool PushCurrent(lua_State* L) const {
    if (!dotted_) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, name_);
      lua_gettable(L, LUA_GLOBALSINDEX);
      if (lua_type(L, -1) == LUA_TFUNCTION) return true;
      lua_settop(L, -3);
      return false;
    }
    if (PushDotted(L)) return true;
    lua_settop(L, -2);
    return false;
  }
  // The same through a dotted name; false with nothing pushed.
  bool PushDotted(lua_State* L) const;
  void Free();
  // False once the state closed (or for an empty handle).
  bool Open() const { return alive_ != nullptr && *alive_; }

  LuaState* state_ = nullptr;
  // The state's alive flag, kept so that a call checks it with one read.
  std::shared_ptr<const bool> alive_;
  Binding binding_ = Live;
  // Registry references: the interned parts of the name (the first also in name_, for the
  // common undotted name), and the pinned function.
  std::vector<int> keys_;
  int name_ = LUA_NOREF;
  bool dotted_ = false;
  int function_ = LUA_NOREF;
};

}  // namespace engine
