#pragma once

// Registers C++ classes for scripts, one member per line:
//
//   BindClass<Util>(state, "Util")
//       .StaticFunction<&Util::md5>("md5")
//       .StaticFunction<&Util::RandomInt, &Util::RandomFloat>("Random")   // overloads
//       .StaticProperty<&Util::DataPath>("DataPath");
//   BindClass<Text, Component>(state, "Text")
//       .Property<&Text::text, &Text::SetText>("text")
//       .Method<&Text::Clear>("Clear");
//
// Each member becomes a plain lua_CFunction made at compile time for that one C++ function, so a
// call costs what a hand-written one does. Instances look members up through one small Lua
// function over two tables (methods, then property getters), which the JIT folds into the call
// site: classes with both properties and methods pay nothing extra for method calls.
// Overloads are told apart by argument count and Lua types, in registration order.
//
// Errors: a bad argument, a bad `self`, a destroyed engine object or a C++ exception thrown by the
// bound function or by pushing its results (ScriptError or any std::exception) becomes a Lua error
// raised in the calling script with a message naming the member ("bad argument #1 to 'Util.md5'
// (string expected, got nil)"). The message is built inside the thunk's C++ scope; the error is
// raised after that scope has ended, so no destructor is skipped.
//
// Every class and member is recorded in the state's ScriptSurface.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "platform/script/lua_doc.h"
#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"
#include "platform/script/script_error.h"
#include "platform/script/stack_guard.h"

namespace engine {

namespace binder {

// Registry and table plumbing (class_binder.cpp).
ScriptClass& NewClass(LuaState& state, std::string_view name, const void* key, const void* baseKey,
                      void* (*upcast)(void*), void (*destroy)(void*), std::size_t ownedOffset);
void AddMethod(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction f,
               std::string_view kind);
void AddGetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction get,
               std::string_view kind);
void AddSetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction set);
void AddStatic(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction f,
               std::string_view kind);
void AddStaticGetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction get,
                     std::string_view kind);
void AddStaticSetter(LuaState& state, ScriptClass& cls, std::string_view name, lua_CFunction set);
void AddConstructor(LuaState& state, ScriptClass& cls, lua_CFunction f,
                    const DocSignature* signature = nullptr);
// Links a component class to its engine class description (for pushing components).
void SetComponentClass(LuaState& state, ScriptClass& cls, std::type_index type);
// The class already registered for a component class description (engine bindings register
// every described class with its fields); null when there is none. BindClass<T> of such a
// component extends that class instead of making a second one.
ScriptClass* FindComponentClass(LuaState& state, std::type_index type);
void AliasKey(LuaState& state, ScriptClass& cls, const void* key);
// Assets of C++ type `asset` push as the class of `key`, which must derive from AssetRef
// without adding members (so the owned value stays an AssetRef).
void RegisterAssetClass(LuaState& state, std::type_index asset, const void* key);
// Registers a described component class by its description alone (no C++ type at hand): its
// described fields become read-write properties going through FieldInfo. The base description
// must be registered first (or be null).
ScriptClass& NewDescribedClass(LuaState& state, const ClassInfo& info);
// Pushes the class table.
void PushClassTable(lua_State* L, const ScriptClass& cls);
// Pops the value on top of the stack and makes it a read-only static member (a constant).
void AddConstantFromStack(LuaState& state, ScriptClass& cls, std::string_view name);
// Components of exactly this C++ type push as `cls` even without a class description.
void RegisterComponentType(LuaState& state, ScriptClass& cls, std::type_index type);
void Record(LuaState& state, const ScriptClass& cls, std::string_view member, std::string_view kind,
            std::string_view access, const DocSignature* signature = nullptr,
            const DocType* valueType = nullptr);
// The member name a thunk was registered under, for messages ("Util.md5").
const char* FunctionName(lua_State* L, lua_CFunction f);

// Pushes the message for a failed argument or self and returns -1 (the thunk then raises).
int FailArgument(lua_State* L, lua_CFunction f, int idx, const char* expected);
int FailSelf(lua_State* L, lua_CFunction f, const char* expected, SelfError error);
int FailMessage(lua_State* L, lua_CFunction f, const char* message);
int FailNoOverload(lua_State* L, lua_CFunction f);

int FailScriptError(lua_State* L, const char* message);

// Raises the message a body left on the stack. Called from a frame without live objects.
int Raise(lua_State* L);

template <class T>
struct SelfOf {
  // The C++ object `self` stands for, or null with the reason.
  static T* Get(lua_State* L, SelfError& error) {
    UserdataHeader* h = ToHeader(L, 1);
    if (!h) {
      error = SelfError::NotOurs;
      return nullptr;
    }
    if constexpr (std::is_same_v<T, SceneObject>) {
      return ToSceneObject(h, error);
    } else if constexpr (std::is_same_v<T, Transform>) {
      return ToTransform(h, error);
    } else if constexpr (std::is_base_of_v<Component, T>) {
      Component* c = ToComponent(h, error);
      if (!c) return nullptr;
      if constexpr (std::is_same_v<T, Component>) {
        return c;
      } else {
        T* t = dynamic_cast<T*>(c);
        if (!t) error = SelfError::WrongClass;
        return t;
      }
    } else {
      return static_cast<T*>(ToClassPointer(h, ScriptTypeKey<T>(), error));
    }
  }
};

// Lua argument index of each C++ parameter (injected parameters read none).
template <int First, class... A>
struct ArgIndex {
  static constexpr auto Make() {
    std::array<int, sizeof...(A) + 1> idx{};
    int next = First;
    int k = 0;
    ((idx[k++] = next, next += Param<A>::kConsumes), ...);
    idx[sizeof...(A)] = next;  // one past the last
    return idx;
  }
  static constexpr auto value = Make();
};

// Parameters that may be left out at the end of a call: optional values and callbacks.
template <class P>
struct IsOptionalParam : std::false_type {};
template <class E>
struct IsOptionalParam<std::optional<E>> : std::true_type {};
template <>
struct IsOptionalParam<ScriptFunction> : std::true_type {};

// Whether the Lua arguments fit the parameters (for overloads): count and types.
template <int First, class... A, std::size_t... I>
bool Fits(lua_State* L, std::index_sequence<I...>) {
  [[maybe_unused]] constexpr auto idx = ArgIndex<First, A...>::value;
  [[maybe_unused]] const int top = lua_gettop(L);
  if (top > idx[sizeof...(A)] - 1) return false;
  [[maybe_unused]] auto one = [&](int i, auto tag) {
    using P = typename decltype(tag)::type;
    if constexpr (Param<P>::kConsumes == 0) {
      return true;
    } else if (i > top) {
      return IsOptionalParam<std::remove_cvref_t<P>>::value;
    } else {
      return Param<P>::Is(L, i);
    }
  };
  return (one(idx[I], std::type_identity<A>{}) && ...);
}

// Reads the arguments into `store`; on failure pushes the message and answers false.
template <lua_CFunction Self, int First, class... A, std::size_t... I>
bool ReadArgs(lua_State* L, std::tuple<typename Param<A>::Store...>& store,
              std::index_sequence<I...>) {
  [[maybe_unused]] constexpr auto idx = ArgIndex<First, A...>::value;
  bool ok = true;
  int bad = 0;
  const char* kind = "";
  [[maybe_unused]] auto one = [&](auto& slot, int i, auto tag) {
    using P = typename decltype(tag)::type;
    if (!ok) return;
    slot = Param<P>::Get(L, i, ok);
    if (!ok) {
      bad = i;
      kind = Param<P>::kind;
    }
  };
  (one(std::get<I>(store), idx[I], std::type_identity<A>{}), ...);
  if (!ok) FailArgument(L, Self, bad, kind);
  return ok;
}

template <class... A, std::size_t... I>
int PushOuts(lua_State* L, std::tuple<typename Param<A>::Store...>& store,
             std::index_sequence<I...>) {
  int n = 0;
  [[maybe_unused]] auto one = [&](auto& slot, auto tag) {
    using P = typename decltype(tag)::type;
    if constexpr (Param<P>::kOut) {
      Param<P>::PushOut(L, slot);
      ++n;
    }
  };
  (one(std::get<I>(store), std::type_identity<A>{}), ...);
  return n;
}

// Calls `call(args...)` with the stored arguments and pushes the result and by-reference values.
template <class R, class... A, class Call>
int Invoke(lua_State* L, std::tuple<typename Param<A>::Store...>& store, Call&& call) {
  int n = 0;
  auto go = [&](auto&... s) -> decltype(auto) { return call(Param<A>::Pass(s)...); };
  if constexpr (std::is_void_v<R>) {
    std::apply(go, store);
  } else {
    n = PushResult<R>(L, std::apply(go, store));
  }
  return n + PushOuts<A...>(L, store, std::index_sequence_for<A...>{});
}

// Runs a thunk body with the boundary's exception rules: a C++ exception becomes a message on
// the stack (-1) in place of whatever the body had pushed; Lua's own unwinding passes through
// untouched. The body leaves its results (n) or its failure message (one value) above the
// arguments, which the stack guard checks in debug builds.
template <class Body>
int Guard(lua_State* L, lua_CFunction self, Body&& body) {
  const int base = lua_gettop(L);
  StackGuard guard(L);
  try {
    const int n = body();
    guard.Expect(n >= 0 ? n : 1);
    return n;
  } catch (const ScriptError& e) {
    lua_settop(L, base);
    guard.Expect(1);
    return FailScriptError(L, e.what());
  } catch (const std::exception& e) {
    lua_settop(L, base);
    guard.Expect(1);
    return FailMessage(L, self, e.what());
  }
}

template <auto F>
struct FunctionThunk;

// Free and static functions.
template <class R, class... A, R (*F)(A...)>
struct FunctionThunk<F> {
  static constexpr int kFirst = 1;
  static bool Fits(lua_State* L) {
    return binder::Fits<kFirst, A...>(L, std::index_sequence_for<A...>{});
  }
  static int Body(lua_State* L) {
    return Guard(L, &Call, [L]() -> int {
      std::tuple<typename Param<A>::Store...> store;
      if (!ReadArgs<&Call, kFirst, A...>(L, store, std::index_sequence_for<A...>{})) return -1;
      return Invoke<R, A...>(L, store,
                             [](auto&&... a) -> R { return F(std::forward<decltype(a)>(a)...); });
    });
  }
  static int Call(lua_State* L) {
    int n = Body(L);
    return n >= 0 ? n : Raise(L);
  }
};

// Member functions (const or not).
template <class T, class R, auto F, class... A>
struct MemberThunk {
  static constexpr int kFirst = 2;
  static bool Fits(lua_State* L) {
    SelfError e;
    return SelfOf<T>::Get(L, e) != nullptr &&
           binder::Fits<kFirst, A...>(L, std::index_sequence_for<A...>{});
  }
  static int Body(lua_State* L) {
    return Guard(L, &Call, [L]() -> int {
      SelfError error = SelfError::None;
      T* obj = SelfOf<T>::Get(L, error);
      if (!obj) return FailSelf(L, &Call, "", error);
      std::tuple<typename Param<A>::Store...> store;
      if (!ReadArgs<&Call, kFirst, A...>(L, store, std::index_sequence_for<A...>{})) return -1;
      return Invoke<R, A...>(
          L, store, [obj](auto&&... a) -> R { return (obj->*F)(std::forward<decltype(a)>(a)...); });
    });
  }
  static int Call(lua_State* L) {
    int n = Body(L);
    return n >= 0 ? n : Raise(L);
  }
};
template <class T, class R, class... A, R (T::*F)(A...)>
struct FunctionThunk<F> : MemberThunk<T, R, F, A...> {};
template <class T, class R, class... A, R (T::*F)(A...) const>
struct FunctionThunk<F> : MemberThunk<T, R, F, A...> {};

// A free function whose first parameter is the object: bound as a method of T
// (`static void Clear(Text& self)` or `(Text* self, ...)`).
template <class T, auto F>
struct ExtensionThunk;
template <class T, class R, class S, class... A, R (*F)(S, A...)>
struct ExtensionThunk<T, F> {
  static constexpr int kFirst = 2;
  static bool Fits(lua_State* L) {
    SelfError e;
    return SelfOf<T>::Get(L, e) != nullptr &&
           binder::Fits<kFirst, A...>(L, std::index_sequence_for<A...>{});
  }
  static int Body(lua_State* L) {
    return Guard(L, &Call, [L]() -> int {
      SelfError error = SelfError::None;
      T* obj = SelfOf<T>::Get(L, error);
      if (!obj) return FailSelf(L, &Call, "", error);
      std::tuple<typename Param<A>::Store...> store;
      if (!ReadArgs<&Call, kFirst, A...>(L, store, std::index_sequence_for<A...>{})) return -1;
      return Invoke<R, A...>(L, store, [obj](auto&&... a) -> R {
        if constexpr (std::is_pointer_v<S>) {
          return F(obj, std::forward<decltype(a)>(a)...);
        } else {
          return F(*obj, std::forward<decltype(a)>(a)...);
        }
      });
    });
  }
  static int Call(lua_State* L) {
    int n = Body(L);
    return n >= 0 ? n : Raise(L);
  }
};

// Several overloads under one name: the first whose parameters fit the arguments runs.
template <class... Thunks>
struct OverloadThunk {
  static int Body(lua_State* L) {
    int n = -2;
    ((n == -2 && Thunks::Fits(L) ? (n = Thunks::Body(L)) : 0), ...);
    if (n == -2) return FailNoOverload(L, &Call);
    return n;
  }
  static int Call(lua_State* L) {
    int n = Body(L);
    return n >= 0 ? n : Raise(L);
  }
};

// Data members (instance fields) and static variables.
template <auto M>
struct FieldThunk;
template <class T, class V, V T::*M>
struct FieldThunk<M> {
  static int Get(lua_State* L) {
    int n = Guard(L, &Get, [L]() -> int {
      SelfError error = SelfError::None;
      T* obj = SelfOf<T>::Get(L, error);
      if (!obj) return FailSelf(L, &Get, "", error);
      return PushResult<V&>(L, obj->*M);
    });
    return n >= 0 ? n : Raise(L);
  }
  static int Set(lua_State* L) {
    int n = Guard(L, &Set, [L]() -> int {
      SelfError error = SelfError::None;
      T* obj = SelfOf<T>::Get(L, error);
      if (!obj) return FailSelf(L, &Set, "", error);
      bool ok = true;
      auto v = Param<V>::Get(L, 2, ok);
      if (!ok) return FailArgument(L, &Set, 2, Param<V>::kind);
      obj->*M = Param<V>::Pass(v);
      return 0;
    });
    return n >= 0 ? n : Raise(L);
  }
};
template <auto P>
struct StaticVariableThunk;
template <class V, V* P>
struct StaticVariableThunk<P> {
  static int Get(lua_State* L) {
    int n = Guard(L, &Get, [L]() -> int { return PushResult<V&>(L, *P); });
    return n >= 0 ? n : Raise(L);
  }
  static int Set(lua_State* L) {
    int n = Guard(L, &Set, [L]() -> int {
      bool ok = true;
      auto v = Param<V>::Get(L, 1, ok);
      if (!ok) return FailArgument(L, &Set, 1, Param<V>::kind);
      *P = Param<V>::Pass(v);
      return 0;
    });
    return n >= 0 ? n : Raise(L);
  }
};

template <class T, class Base>
void* Upcast(void* p) {
  return static_cast<Base*>(static_cast<T*>(p));
}
template <class T>
void DestroyOwned(void* p) {
  static_cast<T*>(p)->~T();
}
template <class T>
constexpr std::size_t OwnedOffset() {
  constexpr std::size_t a =
      alignof(T) > alignof(UserdataHeader) ? alignof(T) : alignof(UserdataHeader);
  return (sizeof(UserdataHeader) + a - 1) / a * a;
}

// Constructors: a factory returning T by value, bound as Class.New(...) and Class(...).
template <class T, auto F>
struct ConstructorThunk;
template <class T, class... A, T (*F)(A...)>
struct ConstructorThunk<T, F> {
  static int Call(lua_State* L) {
    int n = Guard(L, &Call, [L]() -> int {
      std::tuple<typename Param<A>::Store...> store;
      if (!ReadArgs<&Call, kFirst, A...>(L, store, std::index_sequence_for<A...>{})) return -1;
      void* mem = NewOwned(L, ScriptTypeKey<T>(), sizeof(T));
      std::apply([mem](auto&... s) { new (mem) T(F(Param<A>::Pass(s)...)); }, store);
      return 1;
    });
    return n >= 0 ? n : Raise(L);
  }
  static constexpr int kFirst = 1;
};

}  // namespace binder

// The builder returned by BindClass. Base must be registered before T (it may be void).
template <class T>
class ClassBinder {
 public:
  ClassBinder(LuaState& state, ScriptClass& cls) : state_(state), cls_(cls) {}

  template <auto... Fs>
  ClassBinder& StaticFunction(std::string_view name) {
    binder::AddStatic(state_, cls_, name, Thunk<binder::FunctionThunk<Fs>...>(), "static_function");
    Overloads(name, "static_function", {&doc::SignatureOf<Fs>::value...});
    return *this;
  }
  template <auto... Fs>
  ClassBinder& Method(std::string_view name) {
    binder::AddMethod(state_, cls_, name, Thunk<binder::FunctionThunk<Fs>...>(), "method");
    Overloads(name, "method", {&doc::SignatureOf<Fs>::value...});
    return *this;
  }
  // Free functions taking the object first, bound as methods.
  template <auto... Fs>
  ClassBinder& Extension(std::string_view name) {
    binder::AddMethod(state_, cls_, name, Thunk<binder::ExtensionThunk<T, Fs>...>(), "method");
    Overloads(name, "method", {&doc::ExtensionSignatureOf<Fs>::value...});
    return *this;
  }
  // A read-only or read-write property from a getter and an optional setter; each may be a
  // member function or a free function taking the object first.
  // `kind` is what the manifest calls it: "property", or "field" for a data member that goes
  // through accessors in C++.
  template <auto Get, auto Set = nullptr>
  ClassBinder& Property(std::string_view name, std::string_view kind = "property") {
    constexpr bool kReadOnly = std::is_same_v<decltype(Set), std::nullptr_t>;
    binder::AddGetter(state_, cls_, name, Accessor<Get>(), kind);
    if constexpr (!kReadOnly) binder::AddSetter(state_, cls_, name, Accessor<Set>());
    binder::Record(state_, cls_, name, kind, kReadOnly ? "r" : "rw", nullptr,
                   &doc::GetterType<Get>::value);
    return *this;
  }
  template <auto M>
  ClassBinder& Field(std::string_view name) {
    binder::AddGetter(state_, cls_, name, &binder::FieldThunk<M>::Get, "field");
    binder::AddSetter(state_, cls_, name, &binder::FieldThunk<M>::Set);
    binder::Record(state_, cls_, name, "field", "rw", nullptr, &doc::FieldType<T, M>::value);
    return *this;
  }
  // Static properties from functions (getter with no argument or an injected context, setter
  // with one) or static variables (StaticVariable).
  template <auto Get, auto Set = nullptr>
  ClassBinder& StaticProperty(std::string_view name) {
    binder::AddStaticGetter(state_, cls_, name, &binder::FunctionThunk<Get>::Call,
                            "static_property");
    if constexpr (!std::is_same_v<decltype(Set), std::nullptr_t>) {
      binder::AddStaticSetter(state_, cls_, name, &binder::FunctionThunk<Set>::Call);
    }
    binder::Record(state_, cls_, name, "static_property",
                   std::is_same_v<decltype(Set), std::nullptr_t> ? "r" : "rw", nullptr,
                   &doc::GetterType<Get>::value);
    return *this;
  }
  template <auto P>
  ClassBinder& StaticVariable(std::string_view name, bool writable = true) {
    binder::AddStaticGetter(state_, cls_, name, &binder::StaticVariableThunk<P>::Get,
                            "static_property");
    if (writable) binder::AddStaticSetter(state_, cls_, name, &binder::StaticVariableThunk<P>::Set);
    static constexpr DocType kType = doc::ResultType<std::remove_reference_t<decltype(*P)>>();
    binder::Record(state_, cls_, name, "static_property", writable ? "rw" : "r", nullptr, &kType);
    return *this;
  }
  // A value fixed when registered; scripts can read it but not assign it.
  template <class V>
  ClassBinder& Constant(std::string_view name, const V& value, std::string_view kind = "constant") {
    PushResult<const V&>(state_.L(), value);
    binder::AddConstantFromStack(state_, cls_, name);
    static constexpr DocType kType = doc::ResultType<V>();
    binder::Record(state_, cls_, name, kind, "r", nullptr, &kType);
    return *this;
  }
  ClassBinder& EnumValue(std::string_view name, int value) {
    return Constant(name, value, "enum_value");
  }
  template <auto F>
  ClassBinder& Constructor() {
    binder::AddConstructor(state_, cls_, &binder::ConstructorThunk<T, F>::Call,
                           &doc::SignatureOf<F>::value);
    return *this;
  }

  const ScriptClass& scriptClass() const { return cls_; }

 private:
  template <class... Thunks>
  static constexpr lua_CFunction Thunk() {
    if constexpr (sizeof...(Thunks) == 1) {
      return (Thunks::Call, ...);
    } else {
      return &binder::OverloadThunk<Thunks...>::Call;
    }
  }
  template <auto F>
  static constexpr lua_CFunction Accessor() {
    if constexpr (std::is_member_function_pointer_v<decltype(F)>) {
      return &binder::FunctionThunk<F>::Call;
    } else {
      return &binder::ExtensionThunk<T, F>::Call;
    }
  }
  void Overloads(std::string_view name, std::string_view kind,
                 std::initializer_list<const DocSignature*> signatures) {
    for (const DocSignature* s : signatures) binder::Record(state_, cls_, name, kind, "call", s);
  }

  LuaState& state_;
  ScriptClass& cls_;
};

// Registers class T under a dotted name (nested global tables are made as needed). T may be any
// class: engine components (held by instance id), classes owned by scripts (IsScriptClass, made
// by a constructor), borrowed engine services, or a static class used only for its table.
template <class T, class Base = void>
ClassBinder<T> BindClass(LuaState& state, std::string_view name) {
  if constexpr (std::is_base_of_v<Component, T>) {
    if (ScriptClass* existing = binder::FindComponentClass(state, typeid(T))) {
      binder::AliasKey(state, *existing, ScriptTypeKey<T>());
      binder::Record(state, *existing, "", "class", "r");  // now the extending folder's class
      return ClassBinder<T>(state, *existing);
    }
  }
  void* (*upcast)(void*) = nullptr;
  const void* baseKey = nullptr;
  if constexpr (!std::is_void_v<Base>) {
    upcast = &binder::Upcast<T, Base>;
    baseKey = ScriptTypeKey<Base>();
  }
  void (*destroy)(void*) = nullptr;
  std::size_t offset = 0;
  if constexpr (IsScriptClass<T>::value) {
    destroy = &binder::DestroyOwned<T>;
    offset = binder::OwnedOffset<T>();
  }
  ScriptClass& cls =
      binder::NewClass(state, name, ScriptTypeKey<T>(), baseKey, upcast, destroy, offset);
  if constexpr (std::is_base_of_v<Component, T>) {
    binder::SetComponentClass(state, cls, typeid(T));
    binder::RegisterComponentType(state, cls, typeid(T));
  }
  return ClassBinder<T>(state, cls);
}

}  // namespace engine
