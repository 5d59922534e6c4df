#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/meta/value.h"

namespace engine {

// One described field of a component class: its name, its value type and how to read and
// write it. Scene loading, template copies and the script binding all go through these, so a
// field is declared once (see class_builder.h).
struct FieldInfo {
  std::string name;
  ValueType type = ValueType::None;
  ValueType elementType = ValueType::None;  // for lists
  // For component references (or lists of them): whether a component fits the field's type.
  std::function<bool(const Component&)> accepts;
  std::type_index refType = typeid(void);  // the referenced component or asset class
  // For asset fields (or lists of them): whether an asset fits the field's type.
  std::function<bool(const Asset&)> acceptsAsset;
  std::function<Value(const Component&)> get;
  std::function<void(Component&, const Value&)> set;
  // Fields marked not copied (derived or run-time state) are skipped by template copies.
  bool copied = true;
};

// The description of one component class: name, base class, factory and fields.
struct ClassInfo {
  std::string name;
  const ClassInfo* base = nullptr;
  std::type_index type = typeid(void);
  // Adds a new component of this class to an object; empty for abstract classes.
  std::function<Component&(SceneObject&)> create;
  std::vector<FieldInfo> fields;

  // Looks in this class, then its bases.
  const FieldInfo* FindField(std::string_view field) const;
  bool IsA(const ClassInfo& other) const;
  // Every field, base classes first.
  std::vector<const FieldInfo*> AllFields() const;
};

// All described classes of one engine, by name and by C++ type.
class ClassRegistry {
 public:
  ClassRegistry();
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  // Adds a class; a repeated name or type replaces nothing and returns the existing entry.
  // An unknown non-empty base name is an error (std::logic_error): bases are described first.
  ClassInfo& Add(std::string name, std::type_index type, std::string_view baseName);

  const ClassInfo* Find(std::string_view name) const;
  const ClassInfo* Find(std::type_index type) const;
  template <class T>
  const ClassInfo* Find() const {
    return Find(std::type_index(typeid(T)));
  }
  // In the order the classes were described.
  const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }

 private:
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<std::string, ClassInfo*> byName_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
};

}  // namespace engine
