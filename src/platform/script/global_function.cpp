/*
 * Splits a global name into keys held in the Lua registry, then walks those keys from the globals
 * table to find the function. Resolve stores what that walk finds as one more reference when the
 * handle is pinned. Moves hand the references over, and Free releases them only while the shared
 * alive flag says the state is open.
 */
#include "platform/script/global_function.h"

#include <utility>

namespace engine {

GlobalFunction::GlobalFunction(LuaState& state, std::string_view dottedName, Binding binding)
    : state_(&state), alive_(state.aliveToken().lock()), binding_(binding) {
  lua_State* L = state.L();
  StackGuard guard(L);
  std::size_t start = 0;
  while (true) {
    // "Panel.OnButtonClick" has its dot at 5, so the keys are "Panel" and, from 6,
    // "OnButtonClick".
    const std::size_t dot = dottedName.find('.', start);
    const std::string_view part = dottedName.substr(
        start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    keys_.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Shares the first key's reference, so Free releases it through keys_ alone.
  name_ = keys_.front();
  dotted_ = keys_.size() > 1;
  if (binding_ == Pinned) Resolve();
}

GlobalFunction::~GlobalFunction() {
  Free();
}

GlobalFunction::GlobalFunction(GlobalFunction&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      alive_(std::move(other.alive_)),
      binding_(other.binding_),
      keys_(std::move(other.keys_)),
      name_(std::exchange(other.name_, LUA_NOREF)),
      dotted_(other.dotted_),
      function_(std::exchange(other.function_, LUA_NOREF)) {
  other.keys_.clear();
}

GlobalFunction& GlobalFunction::operator=(GlobalFunction&& other) noexcept {
  if (this != &other) {
    // Releases this handle's own references first; overwriting them would leave them in the
    // registry.
    Free();
    state_ = std::exchange(other.state_, nullptr);
    alive_ = std::move(other.alive_);
    binding_ = other.binding_;
    keys_ = std::move(other.keys_);
    other.keys_.clear();
    name_ = std::exchange(other.name_, LUA_NOREF);
    dotted_ = other.dotted_;
    function_ = std::exchange(other.function_, LUA_NOREF);
  }
  return *this;
}

void GlobalFunction::Free() {
  if (Open()) {
    lua_State* L = state_->L();
    for (int key : keys_) luaL_unref(L, LUA_REGISTRYINDEX, key);
    // luaL_unref ignores LUA_NOREF, so an unresolved handle needs no check.
    luaL_unref(L, LUA_REGISTRYINDEX, function_);
  }
  keys_.clear();
  name_ = LUA_NOREF;
  function_ = LUA_NOREF;
  state_ = nullptr;
  alive_.reset();
}

bool GlobalFunction::PushDotted(lua_State* L) const {
  StackGuard guard(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  for (int key : keys_) {
    // Checked before each step, since indexing nil or a number would raise a Lua error.
    if (!lua_istable(L, -1)) {
      lua_settop(L, -2);
      return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    lua_gettable(L, -2);
    // Drops the parent table, so one value stays on the stack at any depth.
    lua_remove(L, -2);
  }
  if (lua_type(L, -1) == LUA_TFUNCTION) {
    guard.Expect(1);
    return true;
  }
  lua_settop(L, -2);
  return false;
}

bool GlobalFunction::Resolve() {
  if (!Open()) return false;
  lua_State* L = state_->L();
  StackGuard guard(L);
  // The lookup expects the handler below the function; a nil stands in for it.
  lua_pushnil(L);
  const bool found = PushCurrent(L);
  if (binding_ == Pinned) {
    luaL_unref(L, LUA_REGISTRYINDEX, function_);
    function_ = found ? luaL_ref(L, LUA_REGISTRYINDEX) : LUA_NOREF;
  } else if (found) {
    lua_settop(L, -2);
  }
  // When nothing was found, PushCurrent has already removed the nil.
  if (found) lua_settop(L, -2);
  return found;
}

}  // namespace engine
