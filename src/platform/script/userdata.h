#pragma once

// How C++ objects live inside the Lua machine.
//
// Every userdata the binding layer makes starts with a UserdataHeader: a magic number (so a
// userdata of another module is never mistaken for ours; its size is checked first), the
// script class it was pushed as, and its kind:
//   Owned     the C++ value lives inside the userdata and is destroyed by the collector;
//   Borrowed  a pointer to a C++ object that outlives the Lua state (an engine service);
//   Object    an engine scene object, held by instance id;
//   Component an engine component, held by instance id;
//   Transform the transform of a scene object, held by the object's instance id.
// Engine objects are resolved through the engine on every use, so a script holding a destroyed
// object gets a Lua error naming it, never a dangling pointer. The same engine object always
// pushes the same userdata (a weak cache by instance id), so it can key a table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/script/lua_api.h"

namespace engine {

class Engine;
class SceneObject;
class Component;
class Transform;
struct ClassInfo;

// A unique address per C++ type: the identity the thunks check `self` against.
template <class T>
inline constexpr char kScriptTypeKey = 0;
template <class T>
constexpr const void* ScriptTypeKey() {
  return &kScriptTypeKey<T>;
}

// One class registered in one Lua state.
struct ScriptClass {
  std::string name;           // dotted, as scripts see it
  const void* key = nullptr;  // ScriptTypeKey<T>()
  const ScriptClass* base = nullptr;
  // Converts a pointer to this class into a pointer to the base class.
  void* (*upcast)(void*) = nullptr;
  // Destroys an owned value in place.
  void (*destroy)(void*) = nullptr;
  std::size_t ownedOffset = 0;  // where an owned value starts inside its userdata
  // Registry references: the instance metatable and its member tables, the class table.
  int metatable = -2;  // LUA_NOREF
  int methods = -2;
  int getters = -2;
  int setters = -2;
  int classTable = -2;
  int staticGetters = -2;
  int staticSetters = -2;
  // For component classes: the engine class description it stands for.
  const ClassInfo* componentClass = nullptr;
};

enum class UserdataKind : std::uint8_t { Owned, Borrowed, Object, Component, Transform };

inline constexpr std::uint64_t kUserdataMagic = 0x7a51c0deb1d5e7a1ull;

struct UserdataHeader {
  std::uint64_t magic;
  const ScriptClass* cls;
  UserdataKind kind;
};

struct PointerBox {
  UserdataHeader header;
  void* ptr;
};

struct HandleBox {
  UserdataHeader header;
  Engine* engine;
  int id;
};

// The header of the value at `idx` when it is one of ours, else null. Two API calls.
inline UserdataHeader* ToHeader(lua_State* L, int idx) {
  auto* h = static_cast<UserdataHeader*>(lua_touserdata(L, idx));
  if (h == nullptr || lua_objlen(L, idx) < sizeof(UserdataHeader) || h->magic != kUserdataMagic) {
    return nullptr;
  }
  return h;
}

// Why a value could not be used as `self` or as an argument of a class type.
enum class SelfError { None, NotOurs, WrongClass, Destroyed };

// The C++ object behind an Owned or Borrowed userdata as a pointer to the class with `key`
// (walking up the registered bases), or null with the reason.
void* ToClassPointer(UserdataHeader* h, const void* key, SelfError& error);

// Engine objects behind handles; null with the reason (Destroyed for a dead id).
SceneObject* ToSceneObject(UserdataHeader* h, SelfError& error);
Component* ToComponent(UserdataHeader* h, SelfError& error);
Transform* ToTransform(UserdataHeader* h, SelfError& error);

// The pushers below never raise a Lua error: a class that is not registered is a ScriptError
// thrown to the caller, which the binder's thunks turn into a Lua error once their C++ scope
// has ended (the calls from C++ into Lua report it like a failed call).
//
// Pushes engine objects (nil for null). Components push as the nearest registered class of
// their described class, falling back to "Component".
void PushSceneObject(lua_State* L, SceneObject* object);
void PushComponent(lua_State* L, Component* component);
void PushTransform(lua_State* L, Transform* transform);
// Pushes a borrowed pointer as class `key` (nil for null).
void PushBorrowed(lua_State* L, void* ptr, const void* key);
// Makes an owned userdata for class `key` with room for `size` bytes at the class's offset and
// returns where the value goes (the caller constructs it there).
void* NewOwned(lua_State* L, const void* key, std::size_t size);

// A readable name for the value at idx in error messages: "SceneObject 'Coin' (id 12)",
// "a destroyed SceneObject (id 12)", "number", ...
std::string DescribeValue(lua_State* L, int idx);

// Builds the message for a bad argument: "bad argument #2 to 'Util.md5' (string expected, got
// table)". `idx` is the stack index, `number` the argument's number as scripts count it;
// `expected` is a short kind name.
std::string BadArgument(lua_State* L, int idx, int number, const char* function,
                        const char* expected);
std::string BadSelf(lua_State* L, const char* function, const char* expected, SelfError error);

}  // namespace engine
