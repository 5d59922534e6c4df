/*
 * Describes the kinds of value a field can hold: type() turns the variant's active index into a
 * ValueType, and ValueTypeName turns a ValueType into readable text.
 */
#include "platform/meta/value.h"

namespace engine {

std::string_view ValueTypeName(ValueType type) {
  switch (type) {
    case ValueType::None:
      return "none";
    case ValueType::Bool:
      return "bool";
    case ValueType::Int:
      return "int";
    case ValueType::Float:
      return "float";
    case ValueType::String:
      return "string";
    case ValueType::Vector2:
      return "Vector2";
    case ValueType::Vector3:
      return "Vector3";
    case ValueType::Quaternion:
      return "Quaternion";
    case ValueType::Color:
      return "Color";
    case ValueType::Rect:
      return "Rect";
    case ValueType::Object:
      return "object reference";
    case ValueType::Component:
      return "component reference";
    case ValueType::List:
      return "list";
    case ValueType::Asset:
      return "asset";
  }
  // Reached by a number cast to ValueType that matches no enumerator.
  return "unknown";
}

ValueType Value::type() const {
  // The entries follow the order of the alternatives in Value::Storage, so a new alternative needs
  // its entry at the same position. A std::string has index 4 and gives ValueType::String.
  static constexpr ValueType kByIndex[] = {
      ValueType::None,   ValueType::Bool,    ValueType::Int,     ValueType::Float,
      ValueType::String, ValueType::Vector2, ValueType::Vector3, ValueType::Quaternion,
      ValueType::Color,  ValueType::Rect,    ValueType::Object,  ValueType::Component,
      ValueType::List,   ValueType::Asset};
  return kByIndex[data.index()];
}

}  // namespace engine
