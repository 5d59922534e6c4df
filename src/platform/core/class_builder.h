#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/object_ref.h"
#include "platform/core/scene_object.h"
#include "platform/meta/class_registry.h"

namespace engine {

// How a C++ field type maps onto a Value. Supported: bool, integers and enumerations (Int),
// float and double (Float), std::string, the value types, SceneObject* (Object), pointers to
// components (Component), ObjectRef of either (the same), std::shared_ptr to assets (Asset) and
// std::vector of any of these (List).
template <class T, class = void>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
  static constexpr ValueType type = ValueType::Bool;
  static Value To(bool v) { return Value(v); }
  static bool From(const Value& v) {
    if (auto* b = v.get_if<bool>()) return *b;
    if (auto* i = v.get_if<std::int64_t>()) return *i != 0;
    return false;
  }
};

template <class T>
struct ValueTraits<
    T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>>> {
  static constexpr ValueType type = ValueType::Int;
  static Value To(T v) { return Value(static_cast<std::int64_t>(v)); }
  static T From(const Value& v) {
    if (auto* i = v.get_if<std::int64_t>()) return static_cast<T>(*i);
    if (auto* d = v.get_if<double>()) return static_cast<T>(static_cast<std::int64_t>(*d));
    return T{};
  }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr ValueType type = ValueType::Float;
  static Value To(T v) { return Value(static_cast<double>(v)); }
  static T From(const Value& v) {
    if (auto* d = v.get_if<double>()) return static_cast<T>(*d);
    if (auto* i = v.get_if<std::int64_t>()) return static_cast<T>(*i);
    return T{};
  }
};

template <class T, ValueType kType>
struct PlainValueTraits {
  static constexpr ValueType type = kType;
  static Value To(const T& v) { return Value(v); }
  static T From(const Value& v) {
    if (auto* p = v.get_if<T>()) return *p;
    return T{};
  }
};

template <>
struct ValueTraits<std::string> : PlainValueTraits<std::string, ValueType::String> {};
template <>
struct ValueTraits<Vector2> : PlainValueTraits<Vector2, ValueType::Vector2> {};
template <>
struct ValueTraits<Vector3> : PlainValueTraits<Vector3, ValueType::Vector3> {};
template <>
struct ValueTraits<Quaternion> : PlainValueTraits<Quaternion, ValueType::Quaternion> {};
template <>
struct ValueTraits<Color> : PlainValueTraits<Color, ValueType::Color> {};
template <>
struct ValueTraits<Rect> : PlainValueTraits<Rect, ValueType::Rect> {};

template <>
struct ValueTraits<SceneObject*> {
  static constexpr ValueType type = ValueType::Object;
  static Value To(SceneObject* v) { return Value(v); }
  static SceneObject* From(const Value& v) {
    if (auto* p = v.get_if<SceneObject*>()) return *p;
    return nullptr;
  }
};

template <class T>
struct ValueTraits<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr ValueType type = ValueType::Component;
  static Value To(T* v) { return Value(static_cast<Component*>(v)); }
  static T* From(const Value& v) {
    if (auto* p = v.get_if<Component*>()) return dynamic_cast<T*>(*p);
    return nullptr;
  }
  static bool Accepts(const Component& c) {
    if constexpr (std::is_same_v<T, Component>) {
      return true;  // any component (a cast to the same class would be a null check of a reference)
    } else {
      return dynamic_cast<const T*>(&c) != nullptr;
    }
  }
};

// References held by instance id: read and written as the object (or component) itself; a
// destroyed target reads as none.
template <class T>
struct ValueTraits<ObjectRef<T>> {
  static constexpr ValueType type = ValueTraits<T*>::type;
  static Value To(const ObjectRef<T>& v) { return ValueTraits<T*>::To(v.get()); }
  static ObjectRef<T> From(const Value& v) { return ObjectRef<T>(ValueTraits<T*>::From(v)); }
  static bool Accepts(const Component& c) requires std::is_base_of_v<Component, T> {
    return ValueTraits<T*>::Accepts(c);
  }
};

template <class T>
struct ValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static constexpr ValueType type = ValueType::Asset;
  static Value To(const std::shared_ptr<T>& v) { return Value(std::shared_ptr<Asset>(v)); }
  static std::shared_ptr<T> From(const Value& v) {
    if (auto* p = v.get_if<std::shared_ptr<Asset>>()) return std::dynamic_pointer_cast<T>(*p);
    return nullptr;
  }
  static bool Accepts(const Asset& a) { return dynamic_cast<const T*>(&a) != nullptr; }
};

template <class E>
struct ValueTraits<std::vector<E>> {
  static constexpr ValueType type = ValueType::List;
  static constexpr ValueType elementType = ValueTraits<E>::type;
  static Value To(const std::vector<E>& v) {
    ValueList list;
    list.reserve(v.size());
    for (const E& e : v) list.push_back(ValueTraits<E>::To(e));
    return Value(std::move(list));
  }
  static std::vector<E> From(const Value& v) {
    std::vector<E> out;
    if (auto* list = v.get_if<ValueList>()) {
      out.reserve(list->size());
      for (const Value& e : *list) out.push_back(ValueTraits<E>::From(e));
    }
    return out;
  }
};

// Fills in the description of component class T, one member per line:
//
//   Describe<Image>(registry, "Image", "Component")
//       .Field("color", &Image::color)
//       .Property("sprite", &Image::sprite, &Image::SetSprite);
//
// Abstract classes get no factory.
template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // A public data member.
  template <class M>
  ClassBuilder& Field(std::string name, M T::*member) {
    FieldInfo& f = Add<M>(std::move(name));
    f.get = [member](const Component& c) {
      return ValueTraits<M>::To(static_cast<const T&>(c).*member);
    };
    f.set = [member](Component& c, const Value& v) {
      static_cast<T&>(c).*member = ValueTraits<M>::From(v);
    };
    return *this;
  }

  // A getter and a setter (the setter may take its argument by value or const reference).
  template <class R, class A>
  ClassBuilder& Property(std::string name, R (T::*getter)() const, void (T::*setter)(A)) {
    using M = std::remove_cvref_t<R>;
    FieldInfo& f = Add<M>(std::move(name));
    f.get = [getter](const Component& c) {
      return ValueTraits<M>::To((static_cast<const T&>(c).*getter)());
    };
    f.set = [setter](Component& c, const Value& v) {
      (static_cast<T&>(c).*setter)(ValueTraits<M>::From(v));
    };
    return *this;
  }

  // A field left out of template copies (run-time or derived state).
  ClassBuilder& NotCopied() {
    info_.fields.back().copied = false;
    return *this;
  }

 private:
  // The class a reference field points at: T of T* and of ObjectRef<T>.
  template <class R>
  struct RefTargetOf {
    using type = std::remove_pointer_t<R>;
  };
  template <class R>
  struct RefTargetOf<ObjectRef<R>> {
    using type = R;
  };
  template <class R>
  using RefTarget = typename RefTargetOf<R>::type;

  template <class M>
  FieldInfo& Add(std::string name) {
    FieldInfo& f = info_.fields.emplace_back();
    f.name = std::move(name);
    f.type = ValueTraits<M>::type;
    if constexpr (ValueTraits<M>::type == ValueType::List) {
      f.elementType = ValueTraits<M>::elementType;
      using E = typename M::value_type;
      if constexpr (ValueTraits<E>::type == ValueType::Component) {
        f.accepts = &ValueTraits<E>::Accepts;
        f.refType = typeid(RefTarget<E>);
      } else if constexpr (ValueTraits<E>::type == ValueType::Asset) {
        f.acceptsAsset = &ValueTraits<E>::Accepts;
        f.refType = typeid(typename E::element_type);
      }
    } else if constexpr (ValueTraits<M>::type == ValueType::Component) {
      f.accepts = &ValueTraits<M>::Accepts;
      f.refType = typeid(RefTarget<M>);
    } else if constexpr (ValueTraits<M>::type == ValueType::Asset) {
      f.acceptsAsset = &ValueTraits<M>::Accepts;
      f.refType = typeid(typename M::element_type);
    }
    return f;
  }

  ClassInfo& info_;
};

template <class T>
ClassBuilder<T> Describe(ClassRegistry& registry, std::string name, std::string_view base) {
  static_assert(std::is_base_of_v<Component, T>);
  ClassInfo& info = registry.Add(std::move(name), typeid(T), base);
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
    if (!info.create) {
      info.create = [](SceneObject& object) -> Component& { return object.AddComponent<T>(); };
    }
  }
  return ClassBuilder<T>(info);
}

}  // namespace engine
