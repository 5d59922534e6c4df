/*
 * Wraps C++ objects in Lua userdata and turns such userdata back into pointers. A push finds the
 * registered class by its type key, writes a header with the class and the kind, and sets that
 * class's metatable. The way back checks the kind first, then walks the base classes or asks the
 * engine for the stored id, so a dead object is noticed at the moment of use. Classes must be
 * registered before their objects are pushed, or the push throws. The message builders at the end
 * use the same lookups to tell live values from destroyed ones.
 */
#include "platform/script/userdata.h"

#include <fmt/format.h>

#include <typeindex>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/meta/class_registry.h"
#include "platform/script/binder_data.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_error.h"
#include "platform/script/stack_guard.h"

namespace engine {

namespace {

// Null means the class is not registered in this Lua state. The callers decide what follows: the
// pushers throw, NearestComponentClass passes the null on.
ScriptClass* ClassByKey(BinderData& data, const void* key) {
  auto it = data.byKey.find(key);
  return it == data.byKey.end() ? nullptr : it->second;
}

void PushMetatable(lua_State* L, const ScriptClass& cls) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
}

// Pushes the cached userdata for `id` from the cache table `cacheRef`, or makes one.
void PushHandle(lua_State* L, int cacheRef, Engine& engine, int id, const ScriptClass& cls,
                UserdataKind kind) {
  // A cache hit and a miss both end with one value more than on entry, so the cache table has to
  // be removed from under the result.
  StackGuard guard(L, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cacheRef);
  lua_rawgeti(L, -1, id);
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  auto* box = static_cast<HandleBox*>(lua_newuserdata(L, sizeof(HandleBox)));
  // Memory from lua_newuserdata is uninitialised: header, engine and id are filled in before the
  // metatable makes the value usable.
  box->header = UserdataHeader{kUserdataMagic, &cls, kind};
  box->engine = &engine;
  box->id = id;
  PushMetatable(L, cls);
  lua_setmetatable(L, -2);
  // lua_rawseti pops what it stores, so a copy goes in and the original stays. The stack is then
  // cache, userdata, copy, which puts the cache at -3.
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, id);
  lua_remove(L, -2);
}

// Climbs from the component's own description to the first ancestor with a script class: if B
// derives from A and just A is bound, a B is pushed as A. Null comes back when plain Component is
// not registered either.
ScriptClass* NearestComponentClass(BinderData& data, const Component& component) {
  const ClassInfo* info = component.classInfo();
  if (info == nullptr) {
    // Not described: the class bound for its exact C++ type, else plain Component.
    auto it = data.byType.find(std::type_index(typeid(component)));
    if (it != data.byType.end()) return it->second;
    return ClassByKey(data, ScriptTypeKey<Component>());
  }
  auto hit = data.nearest.find(info);
  if (hit != data.nearest.end()) return hit->second;
  ScriptClass* found = nullptr;
  for (const ClassInfo* c = info; c != nullptr && found == nullptr; c = c->base) {
    auto it = data.byComponentClass.find(c);
    if (it != data.byComponentClass.end()) found = it->second;
  }
  if (found == nullptr) found = ClassByKey(data, ScriptTypeKey<Component>());
  // The fallback is remembered too, so the next push of the same described type skips the climb.
  data.nearest.emplace(info, found);
  return found;
}

}  // namespace

// Writes `error` on failure and leaves it alone on success, so callers set it beforehand and test
// the returned pointer.
void* ToClassPointer(UserdataHeader* h, const void* key, SelfError& error) {
  void* p = nullptr;
  if (h->kind == UserdataKind::Owned) {
    p = reinterpret_cast<char*>(h) + h->cls->ownedOffset;
  } else if (h->kind == UserdataKind::Borrowed) {
    p = reinterpret_cast<PointerBox*>(h)->ptr;
  } else {
    // The other kinds hold an id and no address, so there is no pointer to convert here.
    error = SelfError::WrongClass;
    return nullptr;
  }
  for (const ScriptClass* c = h->cls; c != nullptr; c = c->base) {
    // The key is compared before the upcast, so `p` fits class `c` at each step. A base can lie at
    // another address inside the object, hence the conversion per level; without an upcast the
    // address is kept.
    if (c->key == key) return p;
    if (c->upcast) p = c->upcast(p);
  }
  error = SelfError::WrongClass;
  return nullptr;
}

SceneObject* ToSceneObject(UserdataHeader* h, SelfError& error) {
  if (h->kind != UserdataKind::Object) {
    error = SelfError::WrongClass;
    return nullptr;
  }
  auto* box = reinterpret_cast<HandleBox*>(h);
  // The box keeps the id alone; a null from the engine is what tells a destroyed object from a
  // value of the wrong kind.
  SceneObject* o = box->engine->ObjectById(box->id);
  if (!o) error = SelfError::Destroyed;
  return o;
}

Component* ToComponent(UserdataHeader* h, SelfError& error) {
  if (h->kind != UserdataKind::Component) {
    error = SelfError::WrongClass;
    return nullptr;
  }
  auto* box = reinterpret_cast<HandleBox*>(h);
  Component* c = box->engine->ComponentById(box->id);
  if (!c) error = SelfError::Destroyed;
  return c;
}

// A transform has no id of its own here: it is reached through its object and counts as destroyed
// when the object is.
Transform* ToTransform(UserdataHeader* h, SelfError& error) {
  if (h->kind != UserdataKind::Transform) {
    error = SelfError::WrongClass;
    return nullptr;
  }
  auto* box = reinterpret_cast<HandleBox*>(h);
  SceneObject* o = box->engine->ObjectById(box->id);
  if (!o) {
    error = SelfError::Destroyed;
    return nullptr;
  }
  return &o->transform();
}

// Null is handled before the class lookup, so it pushes nil even when the class is not registered.
// The other pointer pushers keep the same order.
void PushSceneObject(lua_State* L, SceneObject* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  LuaState* state = LuaState::From(L);
  BinderData& data = state->binder();
  ScriptClass* cls = ClassByKey(data, ScriptTypeKey<SceneObject>());
  if (!cls) throw ScriptError("SceneObject is not registered");
  PushHandle(L, data.handleCache, state->engine(), object->instanceId(), *cls,
             UserdataKind::Object);
}

void PushComponent(lua_State* L, Component* component) {
  if (!component) {
    lua_pushnil(L);
    return;
  }
  LuaState* state = LuaState::From(L);
  BinderData& data = state->binder();
  ScriptClass* cls = NearestComponentClass(data, *component);
  if (!cls) throw ScriptError("Component is not registered");
  PushHandle(L, data.handleCache, state->engine(), component->instanceId(), *cls,
             UserdataKind::Component);
}

void PushTransform(lua_State* L, Transform* transform) {
  if (!transform) {
    lua_pushnil(L);
    return;
  }
  LuaState* state = LuaState::From(L);
  BinderData& data = state->binder();
  ScriptClass* cls = ClassByKey(data, ScriptTypeKey<Transform>());
  if (!cls) throw ScriptError("Transform is not registered");
  // The key is the object's id, under which handleCache may already hold the object's own
  // userdata. A separate cache keeps the two apart.
  PushHandle(L, data.transformCache, state->engine(), transform->sceneObject().instanceId(), *cls,
             UserdataKind::Transform);
}

// Nothing is cached here: pushing the same pointer twice makes two userdata, which are different
// keys in a Lua table.
void PushBorrowed(lua_State* L, void* ptr, const void* key) {
  if (!ptr) {
    lua_pushnil(L);
    return;
  }
  ScriptClass* cls = ClassByKey(LuaState::From(L)->binder(), key);
  if (!cls) throw ScriptError("a class of the shell is not registered for scripts");
  StackGuard guard(L, 1);
  auto* box = static_cast<PointerBox*>(lua_newuserdata(L, sizeof(PointerBox)));
  box->header = UserdataHeader{kUserdataMagic, cls, UserdataKind::Borrowed};
  box->ptr = ptr;
  PushMetatable(L, *cls);
  lua_setmetatable(L, -2);
}

// Header and value share one block: with an offset of 24 and a size of 16, Lua allocates 40 bytes
// and the value starts at byte 24. The metatable is already set on return while the value is still
// raw memory, so the caller must construct it before Lua uses or collects the userdata.
void* NewOwned(lua_State* L, const void* key, std::size_t size) {
  ScriptClass* cls = ClassByKey(LuaState::From(L)->binder(), key);
  if (!cls) throw ScriptError("a class of the shell is not registered for scripts");
  StackGuard guard(L, 1);
  void* mem = lua_newuserdata(L, cls->ownedOffset + size);
  auto* h = static_cast<UserdataHeader*>(mem);
  *h = UserdataHeader{kUserdataMagic, cls, UserdataKind::Owned};
  PushMetatable(L, *cls);
  lua_setmetatable(L, -2);
  return static_cast<char*>(mem) + cls->ownedOffset;
}

std::string DescribeValue(lua_State* L, int idx) {
  UserdataHeader* h = ToHeader(L, idx);
  if (!h) return luaL_typename(L, idx);
  SelfError e = SelfError::None;
  switch (h->kind) {
    case UserdataKind::Object: {
      auto* box = reinterpret_cast<HandleBox*>(h);
      if (SceneObject* o = ToSceneObject(h, e)) {
        return fmt::format("SceneObject '{}' (id {})", o->name(), box->id);
      }
      return fmt::format("a destroyed SceneObject (id {})", box->id);
    }
    case UserdataKind::Component: {
      auto* box = reinterpret_cast<HandleBox*>(h);
      if (Component* c = ToComponent(h, e)) {
        return fmt::format("{} on '{}' (id {})", c->typeName(), c->sceneObject().name(), box->id);
      }
      // A destroyed component can't be asked for its type name, so the name of the class it was
      // pushed as is used.
      return fmt::format("a destroyed {} (id {})", h->cls->name, box->id);
    }
    case UserdataKind::Transform: {
      auto* box = reinterpret_cast<HandleBox*>(h);
      if (Transform* t = ToTransform(h, e)) {
        return fmt::format("Transform of '{}' (id {})", t->sceneObject().name(), box->id);
      }
      return fmt::format("the Transform of a destroyed SceneObject (id {})", box->id);
    }
    case UserdataKind::Owned:
    case UserdataKind::Borrowed:
      return h->cls->name;
  }
  return "userdata";
}

std::string BadArgument(lua_State* L, int idx, int number, const char* function,
                        const char* expected) {
  UserdataHeader* h = ToHeader(L, idx);
  SelfError e = SelfError::None;
  // Each resolver also returns null for a kind it does not handle, so the kind is tested first;
  // otherwise a live object of another kind would be reported as destroyed.
  bool dead = h && ((h->kind == UserdataKind::Object && !ToSceneObject(h, e)) ||
                    (h->kind == UserdataKind::Component && !ToComponent(h, e)) ||
                    (h->kind == UserdataKind::Transform && !ToTransform(h, e)));
  std::string got = lua_type(L, idx) == LUA_TNONE ? "no value" : DescribeValue(L, idx);
  if (dead) {
    return fmt::format("bad argument #{} to '{}' ({} is used after it was destroyed)", number,
                       function, got);
  }
  return fmt::format("bad argument #{} to '{}' ({} expected, got {})", number, function, expected,
                     got);
}

// Self is read from stack index 1. A method called with '.' and no arguments has nothing there,
// and the message ends in "got no value". An empty `expected` becomes "its object".
std::string BadSelf(lua_State* L, const char* function, const char* expected, SelfError error) {
  std::string got = DescribeValue(L, 1);
  if (error == SelfError::Destroyed) {
    return fmt::format("'{}' called on {}: the object was destroyed", function, got);
  }
  return fmt::format("'{}' needs {} as self (use ':'), got {}", function,
                     *expected ? expected : "its object", got);
}

}  // namespace engine
