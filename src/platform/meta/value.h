#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/quaternion.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace engine {

class SceneObject;
class Component;
class Asset;

// The kinds of value a described field can hold. Scene files, template copies and the script
// binding all move field values through `Value`.
enum class ValueType {
  None,
  Bool,
  Int,
  Float,
  String,
  Vector2,
  Vector3,
  Quaternion,
  Color,
  Rect,
  Object,     // a reference to a scene object (may be null)
  Component,  // a reference to a component (may be null)
  List,       // a list of values of one element type
  Asset,      // a shared asset (sprite, material, ...; may be null)
};

std::string_view ValueTypeName(ValueType type);

struct Value;
using ValueList = std::vector<Value>;

// A field value. References are plain pointers: they are only held while a field is read or
// written on the main thread, never stored inside `Value` beyond that.
struct Value {
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Vector2,
                               Vector3, Quaternion, Color, Rect, SceneObject*, Component*,
                               ValueList, std::shared_ptr<Asset>>;
  Storage data;

  Value() = default;
  template <class T>
  Value(T&& v)  // NOLINT(google-explicit-constructor): values convert implicitly by design
      requires std::is_constructible_v<Storage, T&&> : data(std::forward<T>(v)) {}
  Value(int v) : data(static_cast<std::int64_t>(v)) {}
  Value(float v) : data(static_cast<double>(v)) {}
  Value(const char* v) : data(std::string(v)) {}

  ValueType type() const;
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data);
  }
  bool operator==(const Value&) const = default;
};

}  // namespace engine
