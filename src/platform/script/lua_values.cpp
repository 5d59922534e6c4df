/*
 * Converts values between C++ and Lua in both directions. PushValue visits the variant inside a
 * Value and hands math types, objects and assets to their own push functions, while ToValue
 * switches on the Lua type and rebuilds a Value. Math types travel as tables with named number
 * fields and a metatable from the registry, so reading them back goes by which fields are present,
 * not by the metatable. Lists recurse through the same two functions. The last two functions reach
 * the engine and its LuaState from a bare lua_State.
 */
#include <cmath>

#include "platform/core/asset.h"
#include "platform/script/binder_data.h"
#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"
#include "platform/script/stack_guard.h"

namespace engine {

void PushAsset(lua_State* L, const std::shared_ptr<Asset>& asset) {
  // A null asset becomes nil, so a caller finds one value on the stack in either case.
  if (!asset) {
    lua_pushnil(L);
    return;
  }
  const BinderData& data = LuaState::From(L)->binder();
  // The lookup goes by the type of the object pointed to. A type with no entry in assetClasses
  // falls back to the plain AssetRef key.
  auto it = data.assetClasses.find(std::type_index(typeid(*asset)));
  const void* key = it != data.assetClasses.end() ? it->second : ScriptTypeKey<AssetRef>();
  // Every asset class shares AssetRef's layout: the classes of kinds of assets derive from it
  // without members of their own.
  void* mem = NewOwned(L, key, sizeof(AssetRef));
  new (mem) AssetRef{asset};
}

namespace {

// Registry keys of the value types' metatables, set by the base scripts.
constexpr const char* kVector2 = "engine.Vector2";
constexpr const char* kVector3 = "engine.Vector3";
constexpr const char* kQuaternion = "engine.Quaternion";
constexpr const char* kColor = "engine.Color";
constexpr const char* kRect = "engine.Rect";

// Leaves the new table on top of the stack, ready for SetNumber. If the registry holds no table
// under the given key, the lookup result is popped and the table stays plain, but its fields still
// work.
void NewValueTable(lua_State* L, const char* metatable, int fields) {
  StackGuard guard(L, 1);
  lua_createtable(L, 0, fields);
  lua_getfield(L, LUA_REGISTRYINDEX, metatable);
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
  } else {
    lua_pop(L, 1);
  }
}

void SetNumber(lua_State* L, const char* key, double v) {
  lua_pushnumber(L, v);
  // The table sits at -2 because the number was just pushed above it; lua_setfield pops the number
  // and leaves the table on top for the next call.
  lua_setfield(L, -2, key);
}

// Reads number fields; false unless the value is a table with every field a number.
bool GetNumbers(lua_State* L, int idx, std::initializer_list<const char*> keys, float* out) {
  if (!lua_istable(L, idx)) return false;
  // Each lua_getfield pushes a value, which would shift the meaning of a negative index. With five
  // values on the stack, -1 becomes 5. The sum only suits real stack slots, not pseudo-indices.
  int abs = idx > 0 ? idx : lua_gettop(L) + idx + 1;
  // A field read may run the table's __index, whose error passes through by design.
  StackGuard guard(L, 0, StackGuard::kLuaErrorsPass);
  bool ok = true;
  for (const char* key : keys) {
    lua_getfield(L, abs, key);
    // Checks the exact type, because lua_tonumber alone would also accept a numeric string such as
    // "1".
    if (lua_type(L, -1) == LUA_TNUMBER) {
      *out = static_cast<float>(lua_tonumber(L, -1));
    } else {
      // The loop goes on after a miss, leaving that slot of out unwritten, so callers read into a
      // local array and use it only on success.
      ok = false;
    }
    lua_pop(L, 1);
    ++out;
  }
  guard.Check();
  return ok;
}

}  // namespace

void PushVector2(lua_State* L, const Vector2& v) {
  NewValueTable(L, kVector2, 2);
  SetNumber(L, "x", v.x);
  SetNumber(L, "y", v.y);
}
void PushVector3(lua_State* L, const Vector3& v) {
  NewValueTable(L, kVector3, 3);
  SetNumber(L, "x", v.x);
  SetNumber(L, "y", v.y);
  SetNumber(L, "z", v.z);
}
void PushQuaternion(lua_State* L, const Quaternion& q) {
  NewValueTable(L, kQuaternion, 4);
  SetNumber(L, "x", q.x);
  SetNumber(L, "y", q.y);
  SetNumber(L, "z", q.z);
  SetNumber(L, "w", q.w);
}
void PushColor(lua_State* L, const Color& c) {
  NewValueTable(L, kColor, 4);
  SetNumber(L, "r", c.r);
  SetNumber(L, "g", c.g);
  SetNumber(L, "b", c.b);
  SetNumber(L, "a", c.a);
}
void PushRect(lua_State* L, const Rect& r) {
  NewValueTable(L, kRect, 4);
  SetNumber(L, "x", r.x);
  SetNumber(L, "y", r.y);
  SetNumber(L, "width", r.width);
  SetNumber(L, "height", r.height);
}

// Like the other readers below, changes out only on success, which lets ToValue try one shape
// after another.
bool ToVector2(lua_State* L, int idx, Vector2& out) {
  float f[2];
  if (!GetNumbers(L, idx, {"x", "y"}, f)) return false;
  out = Vector2(f[0], f[1]);
  return true;
}
bool ToVector3(lua_State* L, int idx, Vector3& out) {
  float f[3];
  if (!GetNumbers(L, idx, {"x", "y", "z"}, f)) return false;
  out = Vector3(f[0], f[1], f[2]);
  return true;
}
bool ToQuaternion(lua_State* L, int idx, Quaternion& out) {
  float f[4];
  if (!GetNumbers(L, idx, {"x", "y", "z", "w"}, f)) return false;
  out = Quaternion(f[0], f[1], f[2], f[3]);
  return true;
}
bool ToColor(lua_State* L, int idx, Color& out) {
  // Alpha is optional: GetNumbers fills only the first three slots, so {r=1, g=0.5, b=0} gives an
  // alpha of 1, as does an "a" that is not a number.
  float f[4] = {0, 0, 0, 1};
  if (!GetNumbers(L, idx, {"r", "g", "b"}, f)) return false;
  lua_getfield(L, idx, "a");
  if (lua_type(L, -1) == LUA_TNUMBER) f[3] = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  out = Color(f[0], f[1], f[2], f[3]);
  return true;
}
bool ToRect(lua_State* L, int idx, Rect& out) {
  float f[4];
  // The key order must match the constructor's arguments: f[2] is the width and f[3] the height.
  if (!GetNumbers(L, idx, {"x", "y", "width", "height"}, f)) return false;
  out = Rect(f[0], f[1], f[2], f[3]);
  return true;
}

void PushValue(lua_State* L, const Value& value) {
  StackGuard guard(L, 1);
  // Each branch has to leave exactly one value. An alternative added to the variant needs a branch
  // here, since an unmatched type would push nothing.
  std::visit(
      [L](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          lua_pushnil(L);
        } else if constexpr (std::is_same_v<V, bool>) {
          lua_pushboolean(L, v ? 1 : 0);
        } else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double>) {
          lua_pushnumber(L, static_cast<lua_Number>(v));
        } else if constexpr (std::is_same_v<V, std::string>) {
          // Passing the length keeps strings with embedded zero bytes whole.
          lua_pushlstring(L, v.data(), v.size());
        } else if constexpr (std::is_same_v<V, Vector2>) {
          PushVector2(L, v);
        } else if constexpr (std::is_same_v<V, Vector3>) {
          PushVector3(L, v);
        } else if constexpr (std::is_same_v<V, Quaternion>) {
          PushQuaternion(L, v);
        } else if constexpr (std::is_same_v<V, Color>) {
          PushColor(L, v);
        } else if constexpr (std::is_same_v<V, Rect>) {
          PushRect(L, v);
        } else if constexpr (std::is_same_v<V, SceneObject*>) {
          PushSceneObject(L, v);
        } else if constexpr (std::is_same_v<V, Component*>) {
          PushComponent(L, v);
        } else if constexpr (std::is_same_v<V, ValueList>) {
          lua_createtable(L, static_cast<int>(v.size()), 0);
          for (std::size_t k = 0; k < v.size(); ++k) {
            PushValue(L, v[k]);
            // Lua lists start at 1, so v[0] goes to index 1. An empty element is stored as nil and
            // leaves a hole.
            lua_rawseti(L, -2, static_cast<int>(k + 1));
          }
        } else if constexpr (std::is_same_v<V, std::shared_ptr<Asset>>) {
          PushAsset(L, v);
        }
      },
      value.data);
}

Value ToValue(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
      return Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, idx);
      // Whole numbers in the exactly representable range come back as integers.
      if (std::floor(d) == d && std::fabs(d) <= 9007199254740992.0) {
        // The range test also keeps this cast defined: infinity equals its own floor but fails the
        // limit, and NaN fails the first comparison, so both stay doubles. A double 3.0 sent to
        // Lua returns as the integer 3.
        return Value(static_cast<std::int64_t>(d));
      }
      return Value(d);
    }
    case LUA_TSTRING: {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return Value(std::string(s, n));
    }
    case LUA_TUSERDATA: {
      UserdataHeader* h = ToHeader(L, idx);
      if (!h) return Value();
      SelfError e = SelfError::None;
      switch (h->kind) {
        case UserdataKind::Object:
          return Value(ToSceneObject(h, e));
        case UserdataKind::Component:
          return Value(ToComponent(h, e));
        case UserdataKind::Transform:
          // A Transform is carried as its scene object, so pushing the result again goes through
          // PushSceneObject.
          if (Transform* t = ToTransform(h, e)) return Value(&t->sceneObject());
          return Value();
        case UserdataKind::Owned:
          // Owned userdata that does not resolve to an AssetRef gives an empty Value.
          if (auto* a = static_cast<AssetRef*>(ToClassPointer(h, ScriptTypeKey<AssetRef>(), e))) {
            return Value(a->asset);
          }
          return Value();
        case UserdataKind::Borrowed:
          return Value();
      }
      return Value();
    }
    case LUA_TTABLE: {
      int abs = idx > 0 ? idx : lua_gettop(L) + idx + 1;
      Vector3 v3;
      Color c;
      lua_getfield(L, abs, "x");
      // The presence of "x" separates the vector-like shapes from colors and lists.
      bool hasX = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (hasX) {
        Quaternion q;
        // The shape with the most fields goes first, because a table with x, y, z and w would also
        // pass as a Vector3 or Vector2. {x=1, y=2, z=3} fails here for lack of w and becomes a
        // Vector3.
        if (ToQuaternion(L, abs, q)) return Value(q);
        if (ToVector3(L, abs, v3)) return Value(v3);
        Vector2 v2;
        if (ToVector2(L, abs, v2)) return Value(v2);
      } else if (ToColor(L, abs, c)) {
        return Value(c);
      }
      ValueList list;
      // Only the array part is carried over; a table with just unrecognized string keys gives an
      // empty list.
      int n = static_cast<int>(lua_objlen(L, abs));
      list.reserve(n);
      for (int k = 1; k <= n; ++k) {
        lua_rawgeti(L, abs, k);
        // A nil element becomes an empty Value, so later elements keep their positions.
        list.push_back(ToValue(L, -1));
        lua_pop(L, 1);
      }
      return Value(std::move(list));
    }
    default:
      // Nil, functions, threads and light userdata end up here as an empty Value.
      return Value();
  }
}

// The result of LuaState::From is used without a null check here and in ContextState, so L must
// belong to a LuaState.
Engine& ContextEngine(lua_State* L) {
  return LuaState::From(L)->engine();
}
LuaState& ContextState(lua_State* L) {
  return *LuaState::From(L);
}

}  // namespace engine
