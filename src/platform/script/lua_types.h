#pragma once

// How C++ values cross the script boundary: one LuaType<T> per supported C++ type, with
//   Is(L, i)    whether the Lua value at i fits (overload resolution; no conversions);
//   Get(L, i, ok)  the C++ value (ok = false when it does not fit: the thunk reports it);
//   Push(L, v)  pushes the C++ value;
//   kind        the expected kind for error messages.
// Supported: bool, integers and enumerations, float and double, std::string, std::string_view,
// const char*, the value types (Vector2, Vector3, Quaternion, Color, Rect: tables by value),
// engine objects (SceneObject*, Transform*, component pointers: handles by instance id), classes
// registered with the binder (pointers and references; by value for results), ScriptFunction,
// engine::Value and ValueList, std::vector, std::map/unordered_map with string keys,
// std::optional (an absent or nil argument gives nullopt).
//
// Parameters that scripts do not pass are injected: `Engine&` and `LuaState&`. A non-const
// lvalue reference to a plain value (int&, std::string&) is a by-reference result: the argument
// is read, passed by reference, and its value after the call is returned as an extra result.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/meta/value.h"
#include "platform/script/lua_api.h"
#include "platform/script/script_function.h"
#include "platform/script/userdata.h"

namespace engine {

class Engine;
class LuaState;

template <class T, class = void>
struct LuaType;

// Values of any kind (engine::Value) and lists of them, for calls by name and object arrays.
void PushValue(lua_State* L, const Value& value);
Value ToValue(lua_State* L, int idx);
// A ScriptFunction for the Lua function at idx (empty for nil).
ScriptFunction ToScriptFunction(lua_State* L, int idx);
// Pushes the held function; nil for an empty or released one, or one of another state.
void PushScriptFunction(lua_State* L, const ScriptFunction& fn);
// Value types as tables {x=, y=, z=} with the value type's metatable when the base scripts set
// one ("Vector3" ... in the registry).
void PushVector2(lua_State* L, const Vector2& v);
void PushVector3(lua_State* L, const Vector3& v);
void PushQuaternion(lua_State* L, const Quaternion& q);
void PushColor(lua_State* L, const Color& c);
void PushRect(lua_State* L, const Rect& r);
bool ToVector2(lua_State* L, int idx, Vector2& out);
bool ToVector3(lua_State* L, int idx, Vector3& out);
bool ToQuaternion(lua_State* L, int idx, Quaternion& out);
bool ToColor(lua_State* L, int idx, Color& out);
bool ToRect(lua_State* L, int idx, Rect& out);

template <>
struct LuaType<bool> {
  static constexpr const char* kind = "boolean";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i, bool& ok) {
    int t = lua_type(L, i);
    ok = t == LUA_TBOOLEAN || t == LUA_TNIL || t == LUA_TNONE;
    return lua_toboolean(L, i) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};

// Integers and enumerations: a Lua number, truncated toward zero.
template <class T>
struct LuaType<
    T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>>> {
  static constexpr const char* kind = "number";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i, bool& ok) {
    lua_Number d = lua_tonumber(L, i);
    ok = d != 0 || lua_isnumber(L, i);
    return static_cast<T>(static_cast<std::int64_t>(d));
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <class T>
struct LuaType<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr const char* kind = "number";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i, bool& ok) {
    lua_Number d = lua_tonumber(L, i);
    ok = d != 0 || lua_isnumber(L, i);
    return static_cast<T>(d);
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

// Strings accept numbers too (Lua's own coercion); nil is refused.
template <>
struct LuaType<std::string_view> {
  static constexpr const char* kind = "string";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string_view Get(lua_State* L, int i, bool& ok) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    ok = s != nullptr;
    return s ? std::string_view(s, n) : std::string_view();
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct LuaType<std::string> {
  static constexpr const char* kind = "string";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int i, bool& ok) {
    return std::string(LuaType<std::string_view>::Get(L, i, ok));
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct LuaType<const char*> {
  static constexpr const char* kind = "string";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static const char* Get(lua_State* L, int i, bool& ok) {
    const char* s = lua_tostring(L, i);
    ok = s != nullptr;
    return s;
  }
  static void Push(lua_State* L, const char* v) {
    if (v) {
      lua_pushstring(L, v);
    } else {
      lua_pushnil(L);
    }
  }
};

#define ENGINE_LUA_VALUE_TYPE(Type, Name)                                        \
  template <>                                                                    \
  struct LuaType<Type> {                                                         \
    static constexpr const char* kind = #Type;                                   \
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; } \
    static Type Get(lua_State* L, int i, bool& ok) {                             \
      Type v{};                                                                  \
      ok = To##Name(L, i, v);                                                    \
      return v;                                                                  \
    }                                                                            \
    static void Push(lua_State* L, const Type& v) { Push##Name(L, v); }          \
  };
ENGINE_LUA_VALUE_TYPE(Vector2, Vector2)
ENGINE_LUA_VALUE_TYPE(Vector3, Vector3)
ENGINE_LUA_VALUE_TYPE(Quaternion, Quaternion)
ENGINE_LUA_VALUE_TYPE(Color, Color)
ENGINE_LUA_VALUE_TYPE(Rect, Rect)
#undef ENGINE_LUA_VALUE_TYPE

// Engine objects: nil is a null pointer; a destroyed object is an error naming it.
template <>
struct LuaType<SceneObject*> {
  static constexpr const char* kind = "SceneObject";
  static bool Is(lua_State* L, int i) {
    UserdataHeader* h = ToHeader(L, i);
    return lua_isnil(L, i) || (h && h->kind == UserdataKind::Object);
  }
  static SceneObject* Get(lua_State* L, int i, bool& ok) {
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return nullptr;
    }
    SelfError e = SelfError::NotOurs;
    UserdataHeader* h = ToHeader(L, i);
    SceneObject* o = h ? ToSceneObject(h, e) : nullptr;
    ok = o != nullptr;
    return o;
  }
  static void Push(lua_State* L, SceneObject* v) { PushSceneObject(L, v); }
};
template <>
struct LuaType<Transform*> {
  static constexpr const char* kind = "Transform";
  static bool Is(lua_State* L, int i) {
    UserdataHeader* h = ToHeader(L, i);
    return lua_isnil(L, i) || (h && h->kind == UserdataKind::Transform);
  }
  static Transform* Get(lua_State* L, int i, bool& ok) {
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return nullptr;
    }
    SelfError e = SelfError::NotOurs;
    UserdataHeader* h = ToHeader(L, i);
    Transform* t = h ? ToTransform(h, e) : nullptr;
    ok = t != nullptr;
    return t;
  }
  static void Push(lua_State* L, Transform* v) { PushTransform(L, v); }
};
template <class T>
struct LuaType<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr const char* kind = "component";
  static bool Is(lua_State* L, int i) {
    if (lua_isnil(L, i)) return true;
    UserdataHeader* h = ToHeader(L, i);
    if (!h || h->kind != UserdataKind::Component) return false;
    SelfError e;
    return dynamic_cast<T*>(ToComponent(h, e)) != nullptr;
  }
  static T* Get(lua_State* L, int i, bool& ok) {
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return nullptr;
    }
    SelfError e = SelfError::NotOurs;
    UserdataHeader* h = ToHeader(L, i);
    T* c = h ? dynamic_cast<T*>(ToComponent(h, e)) : nullptr;
    ok = c != nullptr;
    return c;
  }
  static void Push(lua_State* L, T* v) { PushComponent(L, v); }
};

// Classes registered with the binder (not engine objects): pointers (nil allowed) and
// references (nil refused), and values by copy for results.
template <class T>
struct LuaClassPointer {
  static constexpr const char* kind = "object";
  static bool Is(lua_State* L, int i) {
    if (lua_isnil(L, i)) return true;
    UserdataHeader* h = ToHeader(L, i);
    SelfError e;
    return h && ToClassPointer(h, ScriptTypeKey<T>(), e) != nullptr;
  }
  static T* Get(lua_State* L, int i, bool& ok) {
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return nullptr;
    }
    UserdataHeader* h = ToHeader(L, i);
    SelfError e = SelfError::NotOurs;
    T* p = h ? static_cast<T*>(ToClassPointer(h, ScriptTypeKey<T>(), e)) : nullptr;
    ok = p != nullptr;
    return p;
  }
  static void Push(lua_State* L, T* v) {
    if (!v) {
      lua_pushnil(L);
    } else {
      PushBorrowed(L, v, ScriptTypeKey<T>());
    }
  }
};

// Marks a class as registered by value with the binder (Owned userdata), enabling pointer and
// reference parameters and by-value results. Specialise as
//   template <> struct IsScriptClass<LuaHttpRequest> : std::true_type {};
template <class T>
struct IsScriptClass : std::false_type {};

template <class T>
struct LuaType<T*, std::enable_if_t<IsScriptClass<T>::value>> : LuaClassPointer<T> {};

template <class T>
struct LuaType<T, std::enable_if_t<IsScriptClass<T>::value>> {
  static constexpr const char* kind = "object";
  static bool Is(lua_State* L, int i) { return !lua_isnil(L, i) && LuaClassPointer<T>::Is(L, i); }
  static void Push(lua_State* L, T v) {
    void* mem = NewOwned(L, ScriptTypeKey<T>(), sizeof(T));
    new (mem) T(std::move(v));
  }
};

template <>
struct LuaType<ScriptFunction> {
  static constexpr const char* kind = "function";
  static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
  static ScriptFunction Get(lua_State* L, int i, bool& ok) {
    ok = lua_isfunction(L, i) || lua_isnoneornil(L, i);
    return ok ? ToScriptFunction(L, i) : ScriptFunction();
  }
  static void Push(lua_State* L, const ScriptFunction& fn) { PushScriptFunction(L, fn); }
};

// A Lua function as a C++ callback; values are passed through engine::Value. Results of the
// Lua function are dropped, except for a bool result type, which is the first result's truth.
template <class R, class... A>
struct LuaType<std::function<R(A...)>> {
  static constexpr const char* kind = "function";
  static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
  static std::function<R(A...)> Get(lua_State* L, int i, bool& ok) {
    ok = lua_isfunction(L, i) || lua_isnoneornil(L, i);
    if (!ok || !lua_isfunction(L, i)) return {};
    ScriptFunction fn = ToScriptFunction(L, i);
    return [fn](A... a) -> R {
      if constexpr (std::is_void_v<R>) {
        fn.Call(ValueList{Value(a)...});
      } else {
        auto results = fn.CallWithResults(ValueList{Value(a)...});
        if (!results || results->empty()) return R{};
        if constexpr (std::is_same_v<R, bool>) {
          const Value& v = results->front();
          if (const bool* b = v.get_if<bool>()) return *b;
          return v.type() != ValueType::None;
        } else {
          return R{};
        }
      }
    };
  }
};

// An asset held by scripts (sprites, materials, clips): shared with the engine.
struct AssetRef {
  std::shared_ptr<Asset> asset;
};
template <>
struct IsScriptClass<AssetRef> : std::true_type {};

// Pushes an asset (nil for null) as the class registered for its kind of asset
// (binder::RegisterAssetClass), else as "Asset".
void PushAsset(lua_State* L, const std::shared_ptr<Asset>& asset);

// Assets of a given kind (sprites, materials, clips): nil is a null pointer; an asset of
// another kind does not fit.
template <class T>
struct LuaType<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static constexpr const char* kind = "asset";
  static std::shared_ptr<T> Cast(lua_State* L, int i) {
    UserdataHeader* h = ToHeader(L, i);
    SelfError e;
    auto* ref =
        h ? static_cast<AssetRef*>(ToClassPointer(h, ScriptTypeKey<AssetRef>(), e)) : nullptr;
    return ref ? std::dynamic_pointer_cast<T>(ref->asset) : nullptr;
  }
  static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || Cast(L, i) != nullptr; }
  static std::shared_ptr<T> Get(lua_State* L, int i, bool& ok) {
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return nullptr;
    }
    std::shared_ptr<T> a = Cast(L, i);
    ok = a != nullptr;
    return a;
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& v) { PushAsset(L, v); }
};

template <>
struct LuaType<Value> {
  static constexpr const char* kind = "value";
  static bool Is(lua_State*, int) { return true; }
  static Value Get(lua_State* L, int i, bool& ok) {
    ok = true;
    return ToValue(L, i);
  }
  static void Push(lua_State* L, const Value& v) { PushValue(L, v); }
};

template <class E>
struct LuaType<std::vector<E>> {
  static constexpr const char* kind = "table";
  static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
  static std::vector<E> Get(lua_State* L, int i, bool& ok) {
    std::vector<E> out;
    ok = lua_istable(L, i);
    if (!ok) return out;
    int n = static_cast<int>(lua_objlen(L, i));
    out.reserve(n);
    int abs = i > 0 ? i : lua_gettop(L) + i + 1;
    for (int k = 1; k <= n && ok; ++k) {
      lua_rawgeti(L, abs, k);
      out.push_back(LuaType<E>::Get(L, -1, ok));
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<E>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (std::size_t k = 0; k < v.size(); ++k) {
      LuaType<E>::Push(L, v[k]);
      lua_rawseti(L, -2, static_cast<int>(k + 1));
    }
  }
};

template <class Map>
struct LuaStringMap {
  using E = typename Map::mapped_type;
  static constexpr const char* kind = "table";
  static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
  static Map Get(lua_State* L, int i, bool& ok) {
    Map out;
    ok = lua_istable(L, i);
    if (!ok) return out;
    int abs = i > 0 ? i : lua_gettop(L) + i + 1;
    lua_pushnil(L);
    while (lua_next(L, abs) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING) {
        bool good = true;
        E e = LuaType<E>::Get(L, -1, good);
        if (good) out.emplace(lua_tostring(L, -2), std::move(e));
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const Map& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      lua_pushlstring(L, k.data(), k.size());
      LuaType<E>::Push(L, v);
      lua_rawset(L, -3);
    }
  }
};
template <class E>
struct LuaType<std::map<std::string, E>> : LuaStringMap<std::map<std::string, E>> {};
template <class E>
struct LuaType<std::unordered_map<std::string, E>>
    : LuaStringMap<std::unordered_map<std::string, E>> {};

// Maps keyed by whole numbers: Lua tables with integer keys; entries under other keys, or whose
// values do not fit, are left out.
template <class E>
struct LuaType<std::map<int, E>> {
  static constexpr const char* kind = "table";
  static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
  static std::map<int, E> Get(lua_State* L, int i, bool& ok) {
    std::map<int, E> out;
    ok = lua_istable(L, i);
    if (!ok) return out;
    const int abs = i > 0 ? i : lua_gettop(L) + i + 1;
    lua_pushnil(L);
    while (lua_next(L, abs) != 0) {
      if (lua_type(L, -2) == LUA_TNUMBER) {
        const lua_Number key = lua_tonumber(L, -2);
        bool good = true;
        E e = LuaType<E>::Get(L, -1, good);
        if (good && key == static_cast<lua_Number>(static_cast<int>(key))) {
          out.emplace(static_cast<int>(key), std::move(e));
        }
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const std::map<int, E>& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      LuaType<E>::Push(L, v);
      lua_rawseti(L, -2, k);
    }
  }
};

// References held by instance id cross as the object itself (nil once it is gone).
template <class T>
struct LuaType<ObjectRef<T>> {
  static constexpr const char* kind = LuaType<T*>::kind;
  static bool Is(lua_State* L, int i) { return LuaType<T*>::Is(L, i); }
  static ObjectRef<T> Get(lua_State* L, int i, bool& ok) {
    return ObjectRef<T>(LuaType<T*>::Get(L, i, ok));
  }
  static void Push(lua_State* L, const ObjectRef<T>& v) { LuaType<T*>::Push(L, v.get()); }
};

template <class E>
struct LuaType<std::optional<E>> {
  static constexpr const char* kind = LuaType<E>::kind;
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || LuaType<E>::Is(L, i); }
  static std::optional<E> Get(lua_State* L, int i, bool& ok) {
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return std::nullopt;
    }
    return LuaType<E>::Get(L, i, ok);
  }
  static void Push(lua_State* L, const std::optional<E>& v) {
    if (v) {
      LuaType<E>::Push(L, *v);
    } else {
      lua_pushnil(L);
    }
  }
};

// ---- parameter handling for thunks ----

// What a parameter of type P stores while the call runs, and how it is passed on.
template <class P, class = void>
struct Param {
  using Bare = std::remove_cvref_t<P>;
  static constexpr int kConsumes = 1;  // Lua arguments it reads
  static constexpr bool kOut = false;  // pushes a by-reference result afterwards
  using Store = decltype(LuaType<Bare>::Get(nullptr, 0, std::declval<bool&>()));
  static constexpr const char* kind = LuaType<Bare>::kind;
  static bool Is(lua_State* L, int i) { return LuaType<Bare>::Is(L, i); }
  static Store Get(lua_State* L, int i, bool& ok) { return LuaType<Bare>::Get(L, i, ok); }
  static P Pass(Store& s) { return static_cast<P>(s); }
};

// Registered classes and components by reference: nil is refused.
template <class T>
struct Param<T&, std::enable_if_t<IsScriptClass<T>::value || std::is_base_of_v<Component, T> ||
                                  std::is_same_v<T, SceneObject> || std::is_same_v<T, Transform>>> {
  static constexpr int kConsumes = 1;
  static constexpr bool kOut = false;
  using Store = T*;
  static constexpr const char* kind = LuaType<T*>::kind;
  static bool Is(lua_State* L, int i) { return !lua_isnil(L, i) && LuaType<T*>::Is(L, i); }
  static T* Get(lua_State* L, int i, bool& ok) {
    T* p = LuaType<T*>::Get(L, i, ok);
    ok = ok && p != nullptr;
    return p;
  }
  static T& Pass(T* s) { return *s; }
};
template <class T>
struct Param<const T&, std::enable_if_t<IsScriptClass<T>::value>> : Param<T&> {};

// By-reference results: int&, double&, std::string&, bool&.
template <class T>
struct Param<T&, std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, std::string>>> {
  static constexpr int kConsumes = 1;
  static constexpr bool kOut = true;
  using Store = T;
  static constexpr const char* kind = LuaType<T>::kind;
  static bool Is(lua_State* L, int i) { return LuaType<T>::Is(L, i); }
  static T Get(lua_State* L, int i, bool& ok) { return LuaType<T>::Get(L, i, ok); }
  static T& Pass(T& s) { return s; }
  static void PushOut(lua_State* L, const T& s) { LuaType<T>::Push(L, s); }
};

// Injected context.
Engine& ContextEngine(lua_State* L);
LuaState& ContextState(lua_State* L);
template <>
struct Param<Engine&> {
  static constexpr int kConsumes = 0;
  static constexpr bool kOut = false;
  using Store = Engine*;
  static constexpr const char* kind = "";
  static bool Is(lua_State*, int) { return true; }
  static Engine* Get(lua_State* L, int, bool& ok) {
    ok = true;
    return &ContextEngine(L);
  }
  static Engine& Pass(Engine* s) { return *s; }
};
template <>
struct Param<LuaState&> {
  static constexpr int kConsumes = 0;
  static constexpr bool kOut = false;
  using Store = LuaState*;
  static constexpr const char* kind = "";
  static bool Is(lua_State*, int) { return true; }
  static LuaState* Get(lua_State* L, int, bool& ok) {
    ok = true;
    return &ContextState(L);
  }
  static LuaState& Pass(LuaState* s) { return *s; }
};

// Pushes a result; returns how many values it pushed.
template <class R>
int PushResult(lua_State* L, R&& r) {
  using Bare = std::remove_cvref_t<R>;
  if constexpr (std::is_pointer_v<Bare> || !std::is_reference_v<R> ||
                !(IsScriptClass<Bare>::value || std::is_base_of_v<Component, Bare> ||
                  std::is_same_v<Bare, SceneObject> || std::is_same_v<Bare, Transform>)) {
    LuaType<Bare>::Push(L, r);
  } else {
    // A reference to an object: pushed as a handle, not copied.
    LuaType<Bare*>::Push(L, const_cast<Bare*>(&r));
  }
  return 1;
}

}  // namespace engine
