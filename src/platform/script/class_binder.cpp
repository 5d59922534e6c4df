/*
 * Builds and fills the Lua tables behind each bound C++ class. NewClass makes them once per key:
 * three member tables that start as copies of the base's, an instance metatable whose functions
 * close over those tables, and a global class table with static accessors. Adding a method,
 * accessor or constructor puts a C function into these tables and notes its name by function
 * address, which the Fail functions look up to word their messages. NewDescribedClass takes a
 * second route and makes accessors from a class description at run time. A base needs its instance
 * members in place before a derived class is registered.
 */
#include "platform/script/class_binder.h"

#include <fmt/format.h>

#include "platform/core/engine.h"
#include "platform/meta/class_registry.h"
#include "platform/script/binder_data.h"
#include "platform/script/stack_guard.h"

namespace engine::binder {

namespace {

// luaL_ref pops the value on top of the stack, so a caller that still needs it pushes a copy
// first.
void NewRef(lua_State* L, int& ref) {
  ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

// Copies every entry of the table at `from` into the table at `to` (absolute indices).
void CopyTable(lua_State* L, int from, int to) {
  StackGuard guard(L);
  lua_pushnil(L);
  while (lua_next(L, from) != 0) {
    // lua_rawset consumes a key and a value, but lua_next needs the key to go on. The stack goes
    // from key, value to key, key, value, and the rawset leaves one key for the next round.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, to);
  }
}

int GcOwned(lua_State* L) {
  UserdataHeader* h = ToHeader(L, 1);
  // Only the Owned kind keeps its C++ object inside the userdata block, ownedOffset bytes after
  // the header. Other kinds point at or name objects that Lua must not destroy.
  if (h && h->kind == UserdataKind::Owned && h->cls->destroy) {
    h->cls->destroy(reinterpret_cast<char*>(h) + h->cls->ownedOffset);
    h->magic = 0;
  }
  return 0;
}

// The __eq metamethod. What counts as equal depends on the kind of box, and values of different
// kinds are unequal.
int EqUserdata(lua_State* L) {
  UserdataHeader* a = ToHeader(L, 1);
  UserdataHeader* b = ToHeader(L, 2);
  bool eq = false;
  if (a && b && a->kind == b->kind) {
    switch (a->kind) {
      case UserdataKind::Object:
      case UserdataKind::Component:
      case UserdataKind::Transform:
        // Comparing ids needs no lookup of the engine object, so the result does not depend on
        // whether it still exists.
        eq = reinterpret_cast<HandleBox*>(a)->id == reinterpret_cast<HandleBox*>(b)->id;
        break;
      case UserdataKind::Borrowed:
        eq = reinterpret_cast<PointerBox*>(a)->ptr == reinterpret_cast<PointerBox*>(b)->ptr;
        break;
      case UserdataKind::Owned: {
        // Two handles on one asset are equal (each push of an asset makes a new handle).
        SelfError e = SelfError::None;
        auto* assetA = static_cast<AssetRef*>(ToClassPointer(a, ScriptTypeKey<AssetRef>(), e));
        auto* assetB = static_cast<AssetRef*>(ToClassPointer(b, ScriptTypeKey<AssetRef>(), e));
        // Owned values that are not assets are equal only when they are the same userdata; their
        // contents are not compared.
        eq = a == b || (assetA && assetB && assetA->asset == assetB->asset);
        break;
      }
    }
  }
  lua_pushboolean(L, eq ? 1 : 0);
  return 1;
}

int ToStringUserdata(lua_State* L) {
  std::string s = DescribeValue(L, 1);
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

// Finds or makes the table at a dotted global name and leaves it on the stack.
void PushTablePath(lua_State* L, std::string_view dotted) {
  StackGuard guard(L, 1);
  // The walk starts at the globals table and keeps just the current table on the stack. For "A.B"
  // the first round takes "A" and sets start to 2, the second takes "B", finds no further dot and
  // stops.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::size_t start = 0;
  while (start <= dotted.size()) {
    std::size_t dot = dotted.find('.', start);
    std::string_view part =
        dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    // Anything that is not a table is replaced here, not just nil, so a global of another type
    // under this name is lost.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      // The stack is parent, new table, key, new table, so -4 is the parent. The rawset takes the
      // top two and leaves the new table above the parent, as if it had been found there.
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

std::string_view LastPart(std::string_view dotted) {
  std::size_t dot = dotted.rfind('.');
  return dot == std::string_view::npos ? dotted : dotted.substr(dot + 1);
}

// The returned function holds the tables themselves, so members added after NewClass are seen at
// once. A method hides a getter of the same name, and an unknown name reads as nil.
const char kIndexFactory[] = R"(
local methods, getters = ...
return function(self, k)
  local m = methods[k]
  if m ~= nil then return m end
  local g = getters[k]
  if g ~= nil then return g(self) end
  return nil
end)";

// Instances take no new fields: a name without a setter is an error, worded by whether a getter
// exists. Level 2 places the error at the script's assignment instead of in this function.
const char kNewindexFactory[] = R"(
local setters, getters, name = ...
return function(self, k, v)
  local s = setters[k]
  if s ~= nil then return s(self, v) end
  if getters[k] ~= nil then
    error("'" .. tostring(k) .. "' of " .. name .. " is read-only", 2)
  end
  error("cannot set '" .. tostring(k) .. "' on " .. name .. ": it has no such member", 2)
end)";

// Lua calls these only for keys missing from the class table, so static functions stored there
// directly never reach them. Reading falls back to base[k], which runs the base's own index and so
// climbs the whole chain. Writing looks only at this class's accessors: any other name, even one
// the base has, becomes a plain entry of this class table.
const char kStaticFactory[] = R"(
local getters, setters, name, base = ...
local function index(t, k)
  local g = getters[k]
  if g ~= nil then return g() end
  -- Static members come from the base class too, but a constructor is never inherited.
  if base ~= nil and k ~= "New" then return base[k] end
  return nil
end
local function newindex(t, k, v)
  local s = setters[k]
  if s ~= nil then return s(v) end
  if getters[k] ~= nil then
    error("'" .. tostring(k) .. "' of " .. name .. " is read-only", 2)
  end
  rawset(t, k, v)
end
return index, newindex)";

// Lua passes the called class table as the first argument of __call. Dropping it lets the same
// constructor thunk serve Class(...) and Class.New(...), with its arguments starting at index 1 in
// both.
const char kCallFactory[] = R"(
local new = ...
return function(_, ...) return new(...) end)";

// Runs a factory chunk with the values on top of the stack (popped) and leaves `nresults`.
void RunFactory(lua_State* L, const char* code, const char* name, int nargs, int nresults) {
  StackGuard guard(L, nresults - nargs);
  if (luaL_loadbuffer(L, code, std::char_traits<char>::length(code), name) != 0) lua_error(L);
  // lua_call wants the function below its arguments. With two arguments the chunk moves to -3,
  // giving chunk, first, second.
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, nresults);
}

void SetName(LuaState& state, lua_CFunction f, std::string name) {
  // emplace keeps the first name, so a function bound under two names is reported under the one
  // registered first. A ':' in the name tells FailArgument that argument 1 is self.
  state.binder().functionNames.emplace(f, std::move(name));
}

// table[name] = f for the table behind a registry reference.
void SetFunction(lua_State* L, int table, std::string_view name, lua_CFunction f) {
  StackGuard guard(L);
  PushRef(L, table);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushcfunction(L, f);
  // The raw write matters for class tables, whose __newindex would otherwise look for a static
  // setter of this name.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace

ScriptClass& NewClass(LuaState& state, std::string_view name, const void* key, const void* baseKey,
                      void* (*upcast)(void*), void (*destroy)(void*), std::size_t ownedOffset) {
  BinderData& data = state.binder();
  // Registering a key again returns the existing class unchanged; the other arguments are then
  // ignored.
  if (auto it = data.byKey.find(key); it != data.byKey.end()) return *it->second;
  lua_State* L = state.L();
  auto owned = std::make_unique<ScriptClass>();
  ScriptClass& cls = *owned;
  cls.name = std::string(name);
  cls.key = key;
  cls.upcast = upcast;
  cls.destroy = destroy;
  cls.ownedOffset = ownedOffset;
  if (baseKey) {
    auto it = data.byKey.find(baseKey);
    // This check comes before any Lua table is made, so a missing base leaves no half-built class
    // behind.
    if (it == data.byKey.end()) {
      throw std::logic_error(fmt::format("the base of {} must be registered first", name));
    }
    cls.base = it->second;
  }
  const int top = lua_gettop(L);
  StackGuard guard(L);

  // Member tables, starting with copies of the base's.
  int* tables[] = {&cls.methods, &cls.getters, &cls.setters};
  // Base members are copied rather than chained, which keeps an instance lookup to one level. The
  // price is order: a member added to the base after this point does not reach this class.
  int baseTables[] = {cls.base ? cls.base->methods : LUA_NOREF,
                      cls.base ? cls.base->getters : LUA_NOREF,
                      cls.base ? cls.base->setters : LUA_NOREF};
  for (int k = 0; k < 3; ++k) {
    lua_newtable(L);
    if (cls.base) {
      int to = lua_gettop(L);
      PushRef(L, baseTables[k]);
      CopyTable(L, lua_gettop(L), to);
      lua_pop(L, 1);
    }
    NewRef(L, *tables[k]);
  }

  // The instance metatable.
  lua_newtable(L);
  const int mt = lua_gettop(L);
  // The push order must match the parameter list at the top of the factory chunk: methods, then
  // getters.
  PushRef(L, cls.methods);
  PushRef(L, cls.getters);
  RunFactory(L, kIndexFactory, "=index", 2, 1);
  lua_setfield(L, mt, "__index");
  PushRef(L, cls.setters);
  PushRef(L, cls.getters);
  lua_pushlstring(L, cls.name.data(), cls.name.size());
  RunFactory(L, kNewindexFactory, "=newindex", 3, 1);
  lua_setfield(L, mt, "__newindex");
  // Without a destructor there is nothing to run at collection, so such classes get no __gc.
  if (destroy) {
    lua_pushcfunction(L, &GcOwned);
    lua_setfield(L, mt, "__gc");
  }
  lua_pushcfunction(L, &EqUserdata);
  lua_setfield(L, mt, "__eq");
  lua_pushcfunction(L, &ToStringUserdata);
  lua_setfield(L, mt, "__tostring");
  lua_pushlstring(L, cls.name.data(), cls.name.size());
  lua_setfield(L, mt, "__name");
  lua_pushvalue(L, mt);
  NewRef(L, cls.metatable);

  // The class table with its static members.
  lua_newtable(L);
  NewRef(L, cls.staticGetters);
  lua_newtable(L);
  NewRef(L, cls.staticSetters);
  // The table may exist already, for example when "A.B" was registered before "A". It is then
  // reused and keeps its entries.
  PushTablePath(L, name);
  const int ct = lua_gettop(L);
  lua_newtable(L);  // its metatable
  PushRef(L, cls.staticGetters);
  PushRef(L, cls.staticSetters);
  lua_pushlstring(L, cls.name.data(), cls.name.size());
  if (cls.base) {
    PushRef(L, cls.base->classTable);
  } else {
    lua_pushnil(L);
  }
  RunFactory(L, kStaticFactory, "=static", 4, 2);
  // The factory returns index, then newindex, so newindex is on top and the metatable is at -3.
  // Once it is stored, the metatable is at -2 for index.
  lua_setfield(L, -3, "__newindex");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, ct);
  lua_pushvalue(L, ct);
  NewRef(L, cls.classTable);
  lua_settop(L, top);

  // The maps keep plain pointers to the class. They stay valid when the vector grows, because it
  // moves the unique_ptr and not the ScriptClass.
  data.byKey.emplace(key, &cls);
  data.classes.push_back(std::move(owned));
  state.surface().Add(cls.name, "", "class", "r");
  return cls;
}

void SetComponentClass(LuaState& state, ScriptClass& cls, std::type_index type) {
  // A component type without a description gives null here. Such a class is then found by its C++
  // type, through RegisterComponentType.
  const ClassInfo* info = state.engine().classes().Find(type);
  cls.componentClass = info;
  if (info) {
    state.binder().byComponentClass[info] = &cls;
    // A cached nearest class may now be further away than the new one, so the answers have to be
    // worked out again.
    state.binder().nearest.clear();
  }
}

ScriptClass* FindComponentClass(LuaState& state, std::type_index type) {
  const ClassInfo* info = state.engine().classes().Find(type);
  if (!info) return nullptr;
  auto& map = state.binder().byComponentClass;
  auto it = map.find(info);
  return it == map.end() ? nullptr : it->second;
}

void AliasKey(LuaState& state, ScriptClass& cls, const void* key) {
  // A described class starts out with only its description as key. The extra key lets a class
  // bound with this one as its C++ base find it in NewClass. An entry already present for the key
  // is kept.
  state.binder().byKey.emplace(key, &cls);
}

void RegisterAssetClass(LuaState& state, std::type_index asset, const void* key) {
  state.binder().assetClasses[asset] = key;
}

namespace {

// The upvalue order, field first and class second, is fixed by SetClosure.
const FieldInfo* UpvalueField(lua_State* L) {
  return static_cast<const FieldInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}
const ClassInfo* UpvalueClass(lua_State* L) {
  return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
}

// The component behind self when its class is (or derives from) the field's class.
Component* DescribedSelf(lua_State* L, std::string& error) {
  UserdataHeader* h = ToHeader(L, 1);
  // This value is reported when there is no header at all; otherwise ToComponent may set the
  // reason.
  SelfError e = SelfError::NotOurs;
  Component* c = h ? ToComponent(h, e) : nullptr;
  const ClassInfo* cls = UpvalueClass(L);
  // The field's accessors take a plain Component, so the class must be checked here. A script can
  // fetch nothing from the tables directly, but the same getter also serves derived classes, which
  // IsA lets through.
  if (c && (!c->classInfo() || !c->classInfo()->IsA(*cls))) {
    c = nullptr;
    e = SelfError::WrongClass;
  }
  if (!c) {
    error = BadSelf(L, (cls->name + "." + UpvalueField(L)->name).c_str(), cls->name.c_str(), e);
  }
  return c;
}

int DescribedGetBody(lua_State* L) {
  std::string error;
  Component* c = DescribedSelf(L, error);
  if (!c) {
    lua_pushlstring(L, error.data(), error.size());
    return -1;
  }
  PushValue(L, UpvalueField(L)->get(*c));
  return 1;
}

int DescribedSetBody(lua_State* L) {
  std::string error;
  Component* c = DescribedSelf(L, error);
  if (!c) {
    lua_pushlstring(L, error.data(), error.size());
    return -1;
  }
  const FieldInfo* f = UpvalueField(L);
  Value v = ToValue(L, 2);
  ValueType t = v.type();
  // Besides an exact match, Int and Float stand in for each other, so 3 fits a Float field and 2.5
  // is passed on to an Int field's setter. None fits the three reference types.
  bool fits =
      t == f->type || (f->type == ValueType::Float && t == ValueType::Int) ||
      (f->type == ValueType::Int && t == ValueType::Float) ||
      (t == ValueType::None && (f->type == ValueType::Object || f->type == ValueType::Component ||
                                f->type == ValueType::Asset));
  if (fits && f->type == ValueType::Component && t == ValueType::Component) {
    Component* ref = *v.get_if<Component*>();
    // A component must also be of a class the field takes. A field without an accepts test refuses
    // every component, while None does not come this way.
    fits = ref && f->accepts && f->accepts(*ref);
  }
  if (!fits) {
    std::string text =
        fmt::format("bad value for '{}.{}' ({} expected, got {})", UpvalueClass(L)->name, f->name,
                    ValueTypeName(f->type), DescribeValue(L, 2));
    lua_pushlstring(L, text.data(), text.size());
    return -1;
  }
  f->set(*c, v);
  return 0;
}

// Runs a described field's body under the boundary's rules (see Guard in the header): a C++
// exception becomes the message, and the error is raised only once the body's frame is gone.
int GuardedBody(lua_State* L, int (*body)(lua_State*)) {
  const int base = lua_gettop(L);
  StackGuard guard(L);
  try {
    const int n = body(L);
    // A negative count means one message was left on the stack, so the guard is told to expect one
    // value.
    guard.Expect(n >= 0 ? n : 1);
    return n;
  } catch (const std::exception& e) {
    // Drops whatever the body had pushed before it threw, so the message is the only value above
    // the arguments.
    lua_settop(L, base);
    guard.Expect(1);
    lua_pushstring(L, e.what());
    return -1;
  }
}

int DescribedGet(lua_State* L) {
  int n = GuardedBody(L, &DescribedGetBody);
  return n >= 0 ? n : lua_error(L);
}
int DescribedSet(lua_State* L) {
  int n = GuardedBody(L, &DescribedSetBody);
  return n >= 0 ? n : lua_error(L);
}

void SetClosure(lua_State* L, int table, const std::string& name, lua_CFunction f,
                const FieldInfo& field, const ClassInfo& info) {
  StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, table);
  lua_pushlstring(L, name.data(), name.size());
  // The closure holds bare addresses, which Lua neither owns nor keeps alive. The field and its
  // class description must outlive every use of the closure.
  lua_pushlightuserdata(L, const_cast<FieldInfo*>(&field));
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
  lua_pushcclosure(L, f, 2);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace

namespace {
// The Lua type of a described field, for editor definitions. Component references name the
// registered class of the referenced type when there is one.
DocType DescribedFieldType(const BinderData& binder, const FieldInfo& f) {
  auto plain = [&](ValueType t) -> DocType {
    switch (t) {
      case ValueType::Bool:
        return doc::Fixed("boolean");
      case ValueType::Int:
        return doc::Fixed("integer");
      case ValueType::Float:
        return doc::Fixed("number");
      case ValueType::String:
        return doc::Fixed("string");
      case ValueType::Vector2:
        return doc::Fixed("Vector2");
      case ValueType::Vector3:
        return doc::Fixed("Vector3");
      case ValueType::Quaternion:
        return doc::Fixed("Quaternion");
      case ValueType::Color:
        return doc::Fixed("Color");
      case ValueType::Rect:
        return doc::Fixed("Rect");
      case ValueType::Object:
        return doc::Of<SceneObject*>::value;
      case ValueType::Component: {
        // Only types already passed to RegisterComponentType are found, so the order of
        // registration decides between the class's name and plain "Component".
        auto it = binder.byType.find(f.refType);
        return doc::Fixed(it != binder.byType.end() ? it->second->name.c_str() : "Component");
      }
      case ValueType::Asset:
        return doc::Fixed("Asset");
      default:
        return doc::Fixed("any");
    }
  };
  if (f.type != ValueType::List) return plain(f.type);
  // A list is documented by its element type with an array shape. A list of lists has no element
  // type of its own here and comes out as an array of "any".
  DocType d = plain(f.elementType);
  d.shape = DocType::Shape::Array;
  return d;
}
}  // namespace

ScriptClass& NewDescribedClass(LuaState& state, const ClassInfo& info) {
  auto& map = state.binder().byComponentClass;
  if (auto it = map.find(&info); it != map.end()) return *it->second;
  const ScriptClass* base = nullptr;
  if (info.base) {
    auto it = map.find(info.base);
    if (it == map.end()) {
      throw std::logic_error(fmt::format("the base of {} must be registered first", info.name));
    }
    base = it->second;
  }
  // Described classes are keyed by their description; BindClass<T> adds the C++ type's key.
  ScriptClass& cls =
      NewClass(state, info.name, &info, base ? base->key : nullptr, nullptr, nullptr, 0);
  cls.componentClass = &info;
  map[&info] = &cls;
  state.binder().nearest.clear();
  for (const FieldInfo& f : info.fields) {
    // A dotted name is one column of a list of nested records ("HammerDatas.Level"), which only
    // scene files use; scripts reach those records through the class's own bindings.
    if (f.name.find('.') != std::string::npos) continue;
    // These replace same-named accessors copied from the base. Inherited ones keep the base's
    // description as upvalue, and an instance of this class passes their IsA test.
    SetClosure(state.L(), cls.getters, f.name, &DescribedGet, f, info);
    SetClosure(state.L(), cls.setters, f.name, &DescribedSet, f, info);
    const DocType type = DescribedFieldType(state.binder(), f);
    state.surface().Add(cls.name, f.name, "field", "rw", nullptr, &type);
  }
  return cls;
}

void AddMethod(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction f,
               std::string_view /*kind*/) {
  SetFunction(state.L(), cls.methods, name, f);
  SetName(state, f, fmt::format("{}:{}", cls.name, name));
}

void AddGetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction get,
               std::string_view /*kind*/) {
  SetFunction(state.L(), cls.getters, name, get);
  SetName(state, get, fmt::format("{}.{}", cls.name, name));
}

void AddSetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction set) {
  SetFunction(state.L(), cls.setters, name, set);
  // A setter's value argument is its first one after self.
  SetName(state, set, fmt::format("{}:{}", cls.name, name));
}

void AddStatic(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction f,
               std::string_view /*kind*/) {
  // The function goes straight into the class table, so calling it does not involve the static
  // index function.
  SetFunction(state.L(), cls.classTable, name, f);
  SetName(state, f, fmt::format("{}.{}", cls.name, name));
}

void AddStaticGetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction get,
                     std::string_view /*kind*/) {
  // The static index function calls this with no arguments, since there is no self.
  SetFunction(state.L(), cls.staticGetters, name, get);
  SetName(state, get, fmt::format("{}.{}", cls.name, name));
}

void AddStaticSetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction set) {
  // The value arrives as argument 1. The '.' in the name keeps FailArgument from subtracting a
  // self.
  SetFunction(state.L(), cls.staticSetters, name, set);
  SetName(state, set, fmt::format("{}.{}", cls.name, name));
}

void AddConstructor(LuaState& state, ScriptClass& cls, lua_CFunction f,
                    const DocSignature* signature) {
  lua_State* L = state.L();
  StackGuard guard(L);
  PushRef(L, cls.classTable);
  lua_pushcfunction(L, f);
  // lua_setfield honours __newindex, which ends in a rawset as long as no static accessor is
  // called "New".
  lua_setfield(L, -2, "New");
  lua_getmetatable(L, -1);
  lua_pushcfunction(L, f);
  RunFactory(L, kCallFactory, "=call", 1, 1);
  // __call belongs to this class's own metatable, so a derived class without a constructor cannot
  // be called through its base's.
  lua_setfield(L, -2, "__call");
  lua_pop(L, 2);
  // The constructor is recorded under the last part of the name, "B" for a class "A.B", while
  // messages call it "A.B.New".
  std::string_view base = LastPart(cls.name);
  SetName(state, f, fmt::format("{}.New", cls.name));
  state.surface().Add(cls.name, base, "constructor", "call", signature);
}

void PushClassTable(lua_State* L, const ScriptClass& cls) {
  PushRef(L, cls.classTable);
}

namespace {
int ReturnUpvalue(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}
}  // namespace

void AddConstantFromStack(LuaState& state, ScriptClass& cls, std::string_view name) {
  lua_State* L = state.L();
  StackGuard guard(L, -1);  // takes the value
  // The value becomes the closure's upvalue and leaves the stack. Stored as a getter without a
  // setter, the constant is read through the static index function, and assigning to it raises the
  // read-only error.
  lua_pushcclosure(L, &ReturnUpvalue, 1);
  PushRef(L, cls.staticGetters);
  lua_pushlstring(L, name.data(), name.size());
  // The stack is closure, getters, name, so -3 is the closure. After the rawset the closure and
  // the getters table remain, and both are popped.
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

void RegisterComponentType(LuaState& state, ScriptClass& cls, std::type_index type) {
  state.binder().byType[type] = &cls;
  // Cached nearest answers were found without this type and may no longer hold.
  state.binder().nearest.clear();
}

void Record(LuaState& state, const ScriptClass& cls, std::string_view member, std::string_view kind,
            std::string_view access, const DocSignature* signature, const DocType* valueType) {
  state.surface().Add(cls.name, member, kind, access, signature, valueType);
}

const char* FunctionName(lua_State* L, lua_CFunction f) {
  LuaState* state = LuaState::From(L);
  if (!state) return "?";
  auto& names = state->binder().functionNames;
  auto it = names.find(f);
  // The pointer stays good while other names are added: unordered_map does not move its elements
  // on a rehash, and SetName never overwrites one.
  return it == names.end() ? "?" : it->second.c_str();
}

int FailArgument(lua_State* L, lua_CFunction f, int idx, const char* expected) {
  const char* name = FunctionName(L, f);
  // Number arguments as scripts see them: a method's self is not counted.
  int number = std::string_view(name).find(':') != std::string_view::npos ? idx - 1 : idx;
  // BadArgument gets both numbers: idx is the real stack position, number is the one to show. A
  // bad value at index 2 of "Text:text" is shown as #1, and index 1 of "Util.md5" stays #1.
  std::string text = BadArgument(L, idx, number, name, expected);
  lua_pushlstring(L, text.data(), text.size());
  return -1;
}

int FailSelf(lua_State* L, lua_CFunction f, const char* expected, SelfError error) {
  const char* name = FunctionName(L, f);
  std::string_view full(name);
  std::size_t colon = full.find(':');
  // An empty `expected` means the class is taken from the member name. "Text:Clear" is cut at the
  // colon to "Text"; "A.B.size" has none and is cut at its last dot to "A.B".
  std::string cls(full.substr(0, colon != std::string_view::npos ? colon : full.rfind('.')));
  std::string text = BadSelf(L, name, *expected ? expected : cls.c_str(), error);
  lua_pushlstring(L, text.data(), text.size());
  return -1;
}

int FailMessage(lua_State* L, lua_CFunction f, const char* message) {
  // The member name goes in front because the text of a general C++ exception does not say which
  // call failed. FailScriptError passes its message on unchanged.
  std::string text = fmt::format("{}: {}", FunctionName(L, f), message);
  lua_pushlstring(L, text.data(), text.size());
  return -1;
}

int FailScriptError(lua_State* L, const char* message) {
  lua_pushstring(L, message);
  return -1;
}

int FailNoOverload(lua_State* L, lua_CFunction f) {
  std::string types;
  // Lists every argument on the stack, so for a method the first type shown is that of self. A
  // call with a number and a string ends in "takes (number, string)".
  for (int i = 1; i <= lua_gettop(L); ++i) {
    if (!types.empty()) types += ", ";
    types += luaL_typename(L, i);
  }
  std::string text = fmt::format("no form of '{}' takes ({})", FunctionName(L, f), types);
  lua_pushlstring(L, text.data(), text.size());
  return -1;
}

int Raise(lua_State* L) {
  // lua_error does not return; the return only gives thunks a single expression to end with.
  return lua_error(L);
}

}  // namespace engine::binder
