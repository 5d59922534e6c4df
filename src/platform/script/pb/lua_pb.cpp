#include "platform/script/pb/lua_pb.h"

#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/script/pb/pb_functions.h"
#include "platform/script/pb/pb_schema.h"

namespace engine::pb {

namespace {

constexpr const char* kSchemaKey = "engine.pb.schema";

// The userdata holds an optional schema: __gc empties it, so a function called later from
// another finalizer while the state closes finds no schema instead of a destroyed one. An empty
// optional owns nothing, so its own destructor need not run.
using SchemaSlot = std::optional<PbSchema>;

int CollectSchema(lua_State* L) {
  static_cast<SchemaSlot*>(lua_touserdata(L, 1))->reset();
  return 0;
}

// Runs F with the schema of upvalue 1. A C++ failure leaves its message on the stack and gives
// -1; Lua's own unwinding (caught by `...` under LuaJIT) goes on untouched.
template <PbFunction F>
int RunGuarded(lua_State* L) {
  try {
    SchemaSlot& slot = *static_cast<SchemaSlot*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!slot) throw std::runtime_error("pb: the module's state is closed");
    return F(L, *slot);
  } catch (const std::bad_alloc&) {
    lua_pushstring(L, "pb: not enough memory");
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  } catch (...) {
    throw;
  }
  return -1;
}

template <PbFunction F>
int Thunk(lua_State* L) {
  const int results = RunGuarded<F>(L);
  if (results >= 0) return results;
  return lua_error(L);
}

struct Entry {
  const char* name;
  lua_CFunction function;
};

constexpr Entry kFunctions[] = {
    {"load", &Thunk<PbLoad>},     {"loadfile", &Thunk<PbLoadFile>}, {"clear", &Thunk<PbClear>},
    {"encode", &Thunk<PbEncode>}, {"decode", &Thunk<PbDecode>},     {"type", &Thunk<PbType>},
    {"types", &Thunk<PbTypes>},   {"field", &Thunk<PbField>},       {"fields", &Thunk<PbFields>},
    {"enum", &Thunk<PbEnum>},     {"defaults", &Thunk<PbDefaults>},
};

// Pushes the state's schema userdata, creating it on first use. False if it cannot be made.
bool PushSchema(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kSchemaKey);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  // The slot is owned by the userdata and emptied by CollectSchema.
  auto* slot = new (lua_newuserdata(L, sizeof(SchemaSlot))) SchemaSlot();
  try {
    slot->emplace();
  } catch (const std::exception&) {
    lua_pop(L, 1);
    return false;
  }
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &CollectSchema);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kSchemaKey);
  return true;
}

}  // namespace

}  // namespace engine::pb

extern "C" int luaopen_pb(lua_State* L) {
  using namespace engine::pb;
  if (!PushSchema(L)) {
    lua_pushstring(L, "pb: cannot create the schema");
    return lua_error(L);
  }
  const int schema = lua_gettop(L);
  lua_createtable(L, 0, static_cast<int>(std::size(kFunctions)));
  for (const Entry& entry : kFunctions) {
    lua_pushvalue(L, schema);
    lua_pushcclosure(L, entry.function, 1);
    lua_setfield(L, -2, entry.name);
  }
  lua_remove(L, schema);
  return 1;
}
