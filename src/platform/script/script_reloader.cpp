#include "platform/script/script_reloader.h"

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_file_utils.h"
#include "platform/script/lua_state.h"
#include "platform/script/stack_guard.h"

#define ENGINE_LOG_DOMAIN "script"

namespace engine {

namespace {

int AbsIndex(lua_State* L, int idx) {
  return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
}

// Writes the keys of the table at `from` into the table at `to`: functions and keys `to` lacks
// are taken over, sub-tables present in both are merged the same way (to a bounded depth, each
// table once), other values of `to` (the module's data) stay. Records new table -> old table in
// the table at `rebind`.
void Patch(lua_State* L, int to, int from, int depth, int rebind) {
  to = AbsIndex(L, to);
  from = AbsIndex(L, from);
  lua_pushvalue(L, from);
  lua_rawget(L, rebind);
  const bool seen = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (seen || depth > 16) return;
  lua_pushvalue(L, from);
  lua_pushvalue(L, to);
  lua_rawset(L, rebind);
  lua_pushnil(L);
  while (lua_next(L, from) != 0) {
    // key at -2, new value at -1
    lua_pushvalue(L, -2);
    lua_rawget(L, to);  // old value
    if (lua_istable(L, -1) && lua_istable(L, -2)) {
      Patch(L, -1, -2, depth + 1, rebind);
      lua_pop(L, 2);
    } else if (lua_isfunction(L, -2) || lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_pushvalue(L, -2);
      lua_pushvalue(L, -2);
      lua_rawset(L, to);
      lua_pop(L, 1);
    } else {
      lua_pop(L, 2);
    }
  }
}

// The new functions close over the new chunk's tables (`local M = {}` ... `function M.f()`);
// points those upvalues at the old tables they were merged into, so the new code works on the
// module's kept data.
void Rebind(lua_State* L, int rebind) {
  rebind = AbsIndex(L, rebind);
  lua_pushnil(L);
  while (lua_next(L, rebind) != 0) {
    // new table at -2, old table at -1: walk the functions now in the old table
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      if (lua_isfunction(L, -1)) {
        const int fn = lua_gettop(L);
        for (int i = 1; lua_getupvalue(L, fn, i) != nullptr; ++i) {
          if (lua_istable(L, -1)) {
            lua_rawget(L, rebind);  // the old table for this upvalue, or nil
            if (!lua_isnil(L, -1)) {
              lua_setupvalue(L, fn, i);
              continue;
            }
          }
          lua_pop(L, 1);
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

}  // namespace

std::optional<std::string> ScriptReloader::ModuleName(std::string_view path) const {
  const LuaFileUtils* files = state_.fileUtils();
  if (!files || path.size() < 4 || path.substr(path.size() - 4) != ".lua") return std::nullopt;
  for (const std::string& pattern : files->searchPatterns()) {
    const std::string_view dir = std::string_view(pattern).substr(0, pattern.size() - 5);
    if (path.size() <= dir.size() || path.substr(0, dir.size()) != dir) continue;
    std::string name(path.substr(dir.size(), path.size() - dir.size() - 4));
    for (char& c : name) {
      if (c == '/') c = '.';
    }
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

ScriptReloader::Result ScriptReloader::Reload(const std::string& path) {
  const std::optional<std::string> name = ModuleName(path);
  LuaFileUtils* files = state_.fileUtils();
  if (!name || !files) return Result::NotAScript;
  Log& log = state_.log();
  const auto bytes = files->ReadFile(path);
  if (!bytes) {
    log.Error(ENGINE_LOG_DOMAIN, "script reload of {} failed: cannot read {}", *name, path);
    return Result::Failed;
  }
  lua_State* L = state_.L();
  StackGuard guard(L);
  const std::string chunk = "@" + files->ChunkName(path);
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                      chunk.c_str()) != 0) {
    // The message names the file and line: "lua/ui/Panel.lua:12: '=' expected near 'x'".
    log.Error(ENGINE_LOG_DOMAIN, "script reload of {} failed: {}", *name,
              lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)");
    lua_pop(L, 1);
    return Result::Failed;
  }
  lua_pushlstring(L, name->data(), name->size());
  if (!state_.PCall(1, 1)) {  // logged with its traceback
    log.Error(ENGINE_LOG_DOMAIN, "script reload of {} failed: its chunk raised an error", *name);
    return Result::Failed;
  }
  // The new result at -1; the module as loaded before in package.loaded.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  lua_remove(L, -2);
  lua_getfield(L, -1, name->c_str());
  if (lua_istable(L, -1) && lua_istable(L, -3)) {
    lua_newtable(L);  // new table -> the old one it was merged into
    Patch(L, -2, -4, 0, lua_gettop(L));
    Rebind(L, -1);
    lua_pop(L, 1);
  } else if (lua_isnil(L, -1) && !lua_isnil(L, -3)) {
    // Not loaded before (a file run by name, or a new module): the result is the module now.
    lua_pushvalue(L, -3);
    lua_setfield(L, -3, name->c_str());
  }
  lua_pop(L, 3);
  log.Info(ENGINE_LOG_DOMAIN, "script reloaded: {} ({})", *name, files->ChunkName(path));
  if (state_.IsFunction("OnScriptReloaded")) state_.Invoke("OnScriptReloaded", {Value(*name)});
  return Result::Reloaded;
}

}  // namespace engine
