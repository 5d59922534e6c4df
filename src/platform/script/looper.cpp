/*
 * Each update looks up a global event table by name and calls its Raise function with the table
 * itself as the argument. Nothing is cached between frames, and a missing table or function skips
 * the event silently.
 */
#include "platform/script/looper.h"

#include "platform/script/lua_api.h"
#include "platform/script/lua_state.h"
#include "platform/script/stack_guard.h"

namespace engine {

void LuaLooper::Update() {
  Raise("FrameEvent");
}
void LuaLooper::LateUpdate() {
  Raise("LateFrameEvent");
}
void LuaLooper::FixedUpdate() {
  Raise("FixedStepEvent");
}

void LuaLooper::Raise(const char* event) {
  if (!state_ || !state_->started()) return;
  lua_State* L = state_->L();
  StackGuard guard(L);
  int top = lua_gettop(L);
  lua_getglobal(L, event);
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return;
  }
  lua_getfield(L, -1, "Raise");
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, top);
    return;
  }
  lua_insert(L, -2);  // Raise(event)
  state_->PCall(1, 0);
  // Restores the starting height whether or not the call succeeded.
  lua_settop(L, top);
}

}  // namespace engine
