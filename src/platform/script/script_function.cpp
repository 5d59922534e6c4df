#include "platform/script/script_function.h"

#include "platform/script/lua_api.h"
#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"
#include "platform/script/stack_guard.h"

namespace engine {

// The registry reference of one Lua function. The state's alive flag tells whether the state
// still exists; a reference outliving its state frees nothing.
struct ScriptFunction::Ref {
  std::weak_ptr<bool> alive;
  LuaState* state = nullptr;
  int ref = LUA_NOREF;
  const void* identity = nullptr;

  bool Live() const {
    auto flag = alive.lock();
    return flag && *flag && ref != LUA_NOREF;
  }
  void Free() {
    // Live() has to come first, since the raw state pointer dangles once the state is gone.
    // Blanking ref afterwards makes a second Free, such as the destructor after Release, do
    // nothing.
    if (Live()) luaL_unref(state->L(), LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
  }
  ~Ref() { Free(); }
};

ScriptFunction ToScriptFunction(lua_State* L, int idx) {
  if (!lua_isfunction(L, idx)) return ScriptFunction();
  LuaState* state = LuaState::From(L);
  auto ref = std::make_shared<ScriptFunction::Ref>();
  ref->alive = state->aliveToken();
  ref->state = state;
  ref->identity = lua_topointer(L, idx);
  StackGuard guard(L);
  lua_pushvalue(L, idx);
  ref->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return ScriptFunction(std::move(ref));
}

void PushScriptFunction(lua_State* L, const ScriptFunction& fn) {
  const ScriptFunction::Ref* ref = fn.ref().get();
  // A function of another state cannot cross over; it reads as nil there, like a released one.
  if (ref == nullptr || !ref->Live() || ref->state != LuaState::From(L)) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref->ref);
}

bool ScriptFunction::valid() const {
  return ref_ && ref_->Live();
}

namespace {

// Pushes the function and the arguments above `base`; false (nothing left, logged) when the
// arguments cannot be pushed.
bool PushCall(const ScriptFunction::Ref& ref, int base, const ValueList& args) {
  lua_rawgeti(ref.state->L(), LUA_REGISTRYINDEX, ref.ref);
  return ref.state->PushArguments(base, args);
}

}  // namespace

bool ScriptFunction::Call(const ValueList& args) const {
  if (!valid()) return false;
  // Keep the reference alive while the function runs: it may release its own handle.
  std::shared_ptr<Ref> keep = ref_;
  lua_State* L = keep->state->L();
  StackGuard guard(L);
  if (!PushCall(*keep, lua_gettop(L), args)) return false;
  return keep->state->PCall(static_cast<int>(args.size()), 0);
}

std::optional<ValueList> ScriptFunction::CallWithResults(const ValueList& args) const {
  if (!valid()) return std::nullopt;
  std::shared_ptr<Ref> keep = ref_;
  lua_State* L = keep->state->L();
  StackGuard guard(L);
  int base = lua_gettop(L);
  if (!PushCall(*keep, base, args)) return std::nullopt;
  if (!keep->state->PCall(static_cast<int>(args.size()), LUA_MULTRET)) return std::nullopt;
  ValueList results;
  int top = lua_gettop(L);
  for (int i = base + 1; i <= top; ++i) results.push_back(ToValue(L, i));
  lua_settop(L, base);
  return results;
}

bool ScriptFunction::CallOnce(const ValueList& args) {
  // This copy still reaches the slot when the callback clears the handle during the call.
  std::shared_ptr<Ref> keep = ref_;
  bool ok = Call(args);
  if (keep) keep->Free();
  ref_.reset();
  return ok;
}

void ScriptFunction::Release() {
  if (ref_) ref_->Free();
  ref_.reset();
}

bool ScriptFunction::SameFunction(const ScriptFunction& other) const {
  if (!ref_ || !other.ref_) return !ref_ && !other.ref_;
  // The address alone is not enough: after a release Lua may collect the function and reuse its
  // address for another. A released handle therefore matches nothing, not even its own copies.
  return ref_->state == other.ref_->state && ref_->identity == other.ref_->identity &&
         ref_->Live() && other.ref_->Live();
}

}  // namespace engine
