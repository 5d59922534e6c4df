#pragma once

// What the binding layer knows of each bound member's Lua types, kept in the script surface so
// that editor definitions can be written from the registered classes themselves.
//
// DocTypeOf<T>() describes how a C++ type crosses the boundary (the same cases as LuaType<T>):
// a fixed Lua type name ("number", "string", "Vector3", "function", ...), or a bound class found
// by its key, component type or asset type when the definitions are written. DocSignatureOf<R,
// A...>() describes one callable form: the parameters scripts pass (injected ones left out) and
// the values it returns (the result, then by-reference values). Both are constant data, so
// recording them costs a pointer per member.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/math/color.h"
#include "platform/math/quaternion.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/meta/value.h"
#include "platform/script/lua_types.h"

namespace engine {

struct DocType {
  enum class Source : std::uint8_t {
    Fixed,      // `name` is the Lua type
    Class,      // the class registered under `key`
    Component,  // the class registered for the component type `type` (or under `key`)
    Asset,      // the class registered for the asset type `type`
  };
  enum class Shape : std::uint8_t { Plain, Array, StringMap, IntMap };
  const char* name = "any";  // the fallback when a class is not registered
  Source source = Source::Fixed;
  Shape shape = Shape::Plain;
  bool optional = false;
  const void* key = nullptr;
  const std::type_info* type = nullptr;
};

struct DocSignature {
  const DocType* params = nullptr;
  std::uint8_t paramCount = 0;
  const DocType* results = nullptr;
  std::uint8_t resultCount = 0;
};

namespace doc {

template <class T>
struct Of {
  static constexpr DocType value{};  // not described: "any"
};

constexpr DocType Fixed(const char* name) {
  return DocType{name, DocType::Source::Fixed, DocType::Shape::Plain, false, nullptr, nullptr};
}

template <>
struct Of<bool> {
  static constexpr DocType value = Fixed("boolean");
};
template <class T>
requires((std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>) struct Of<T> {
  static constexpr DocType value = Fixed("integer");
};
template <class T>
requires std::is_floating_point_v<T>
struct Of<T> {
  static constexpr DocType value = Fixed("number");
};
template <>
struct Of<std::string> {
  static constexpr DocType value = Fixed("string");
};
template <>
struct Of<std::string_view> {
  static constexpr DocType value = Fixed("string");
};
template <>
struct Of<const char*> {
  static constexpr DocType value = Fixed("string");
};
template <>
struct Of<Vector2> {
  static constexpr DocType value = Fixed("Vector2");
};
template <>
struct Of<Vector3> {
  static constexpr DocType value = Fixed("Vector3");
};
template <>
struct Of<Quaternion> {
  static constexpr DocType value = Fixed("Quaternion");
};
template <>
struct Of<Color> {
  static constexpr DocType value = Fixed("Color");
};
template <>
struct Of<Rect> {
  static constexpr DocType value = Fixed("Rect");
};
template <>
struct Of<Value> {
  static constexpr DocType value = Fixed("any");
};
template <>
struct Of<ScriptFunction> {
  static constexpr DocType value = Fixed("function");
};
template <class R, class... A>
struct Of<std::function<R(A...)>> {
  static constexpr DocType value = Fixed("function");
};
template <>
struct Of<SceneObject*> {
  static constexpr DocType value{"SceneObject", DocType::Source::Class,       DocType::Shape::Plain,
                                 false,         ScriptTypeKey<SceneObject>(), nullptr};
};
template <>
struct Of<Transform*> {
  static constexpr DocType value{"Transform", DocType::Source::Class,     DocType::Shape::Plain,
                                 false,       ScriptTypeKey<Transform>(), nullptr};
};
template <class T>
requires std::is_base_of_v<Component, T>
struct Of<T*> {
  static constexpr DocType value{"Component", DocType::Source::Component, DocType::Shape::Plain,
                                 false,       ScriptTypeKey<T>(),         &typeid(T)};
};
template <class T>
requires(IsScriptClass<T>::value) struct Of<T*> {
  static constexpr DocType value{"any", DocType::Source::Class, DocType::Shape::Plain,
                                 false, ScriptTypeKey<T>(),     nullptr};
};
template <class T>
requires(IsScriptClass<T>::value) struct Of<T> {
  static constexpr DocType value = Of<T*>::value;
};
template <class T>
requires std::is_base_of_v<Asset, T>
struct Of<std::shared_ptr<T>> {
  static constexpr DocType value{
      "Asset", DocType::Source::Asset, DocType::Shape::Plain, false, nullptr, &typeid(T)};
};
template <class T>
struct Of<ObjectRef<T>> {
  static constexpr DocType value = Of<T*>::value;
};
template <class E>
struct Of<std::optional<E>> {
  static constexpr DocType value = [] {
    DocType d = Of<E>::value;
    d.optional = true;
    return d;
  }();
};
template <class E, DocType::Shape S>
constexpr DocType Shaped() {
  DocType d = Of<E>::value;
  // Nested containers are described by their outer shape only.
  if (d.shape != DocType::Shape::Plain) d = Fixed("any");
  d.shape = S;
  return d;
}
template <class E>
struct Of<std::vector<E>> {
  static constexpr DocType value = Shaped<E, DocType::Shape::Array>();
};
template <class E>
struct Of<std::map<std::string, E>> {
  static constexpr DocType value = Shaped<E, DocType::Shape::StringMap>();
};
template <class E>
struct Of<std::unordered_map<std::string, E>> {
  static constexpr DocType value = Shaped<E, DocType::Shape::StringMap>();
};
template <class E>
struct Of<std::map<int, E>> {
  static constexpr DocType value = Shaped<E, DocType::Shape::IntMap>();
};

// How a parameter of type P shows: read by scripts or injected, and returned again when it is a
// by-reference value.
template <class P>
constexpr bool kInjected = std::is_same_v<P, Engine&> || std::is_same_v<P, LuaState&>;
template <class P>
constexpr bool kOutParam =
    std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
    (std::is_arithmetic_v<std::remove_cvref_t<P>> ||
     std::is_same_v<std::remove_cvref_t<P>, std::string>);

// Parameters by reference to objects cross as the object (a handle); values by value.
template <class P>
constexpr DocType ParamType() {
  using Bare = std::remove_cvref_t<P>;
  if constexpr (std::is_reference_v<P> &&
                (std::is_base_of_v<Component, Bare> || std::is_same_v<Bare, SceneObject> ||
                 std::is_same_v<Bare, Transform> || IsScriptClass<Bare>::value)) {
    return Of<Bare*>::value;
  } else {
    return Of<Bare>::value;
  }
}
template <class R>
constexpr DocType ResultType() {
  using Bare = std::remove_cvref_t<R>;
  if constexpr (std::is_base_of_v<Component, Bare> || std::is_same_v<Bare, SceneObject> ||
                std::is_same_v<Bare, Transform>) {
    return Of<Bare*>::value;
  } else {
    return Of<Bare>::value;
  }
}

template <class R, class... A>
struct Signature {
  static constexpr std::size_t kParams = (std::size_t{0} + ... + (kInjected<A> ? 0 : 1));
  static constexpr std::size_t kResults =
      (std::is_void_v<R> ? 0 : 1) + (std::size_t{0} + ... + (kOutParam<A> ? 1 : 0));
  static constexpr auto params = [] {
    std::array<DocType, kParams == 0 ? 1 : kParams> out{};
    std::size_t k = 0;
    ((kInjected<A> ? void() : void(out[k++] = ParamType<A>())), ...);
    return out;
  }();
  static constexpr auto results = [] {
    std::array<DocType, kResults == 0 ? 1 : kResults> out{};
    std::size_t k = 0;
    if constexpr (!std::is_void_v<R>) out[k++] = ResultType<R>();
    ((kOutParam<A> ? void(out[k++] = Of<std::remove_cvref_t<A>>::value) : void()), ...);
    return out;
  }();
  static constexpr DocSignature value{params.data(), static_cast<std::uint8_t>(kParams),
                                      results.data(), static_cast<std::uint8_t>(kResults)};
};

template <auto F>
struct SignatureOf;
template <class R, class... A, R (*F)(A...)>
struct SignatureOf<F> : Signature<R, A...> {};
template <class T, class R, class... A, R (T::*F)(A...)>
struct SignatureOf<F> : Signature<R, A...> {};
template <class T, class R, class... A, R (T::*F)(A...) const>
struct SignatureOf<F> : Signature<R, A...> {};

// A free function bound as a method drops its first parameter (the object).
template <auto F>
struct ExtensionSignatureOf;
template <class R, class S, class... A, R (*F)(S, A...)>
struct ExtensionSignatureOf<F> : Signature<R, A...> {};

// The value type of a property from its getter.
template <auto F>
struct GetterType;
template <class R, class... A, R (*F)(A...)>
struct GetterType<F> {
  static constexpr DocType value = ResultType<R>();
};
template <class T, class R, class... A, R (T::*F)(A...)>
struct GetterType<F> {
  static constexpr DocType value = ResultType<R>();
};
template <class T, class R, class... A, R (T::*F)(A...) const>
struct GetterType<F> {
  static constexpr DocType value = ResultType<R>();
};

template <class T, auto M>
struct FieldType;
template <class T, class V, V T::*M>
struct FieldType<T, M> {
  static constexpr DocType value = ResultType<V>();
};

}  // namespace doc

}  // namespace engine
