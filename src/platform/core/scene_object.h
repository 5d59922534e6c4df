#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace engine {

class Engine;
class Scene;

// A node of the scene: a name, a tag, a layer, an active flag, a transform and components.
//
// An object is either live (in a loaded scene, or kept across scene loads) or part of a
// template tree (a detached tree that is only copied, never updated). Live objects get the
// component lifecycle; template objects never do, and are never active in the hierarchy.
// Objects are created through the Engine and destroyed with Engine::Destroy (deferred to the
// end of the frame). Every object has an instance id that scripts hold instead of a pointer.
class SceneObject {
 public:
  // Made by the engine only; the key keeps the constructor out of other hands.
  class Key {
    friend class Engine;
    Key() = default;
  };
  SceneObject(Key, Engine& engine, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  Engine& engine() const { return engine_; }
  int instanceId() const { return id_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The names from the root to this object, joined by '/'.
  std::string path() const;

  const std::string& tag() const { return tag_; }
  // Refuses (returns false, logs an error) a tag that is not declared in the engine's tags.
  bool SetTag(std::string_view tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  // Layers are 0 to 31; others are refused.
  bool SetLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  // The scene the object is in; null for template objects.
  Scene* scene() const { return scene_; }
  bool live() const { return scene_ != nullptr; }
  // True once Destroy was called on the object or one of its parents.
  bool destroyed() const { return destroyed_; }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Adds a component. On a live active object it awakes (and is enabled) at once.
  template <class T>
  T& AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>();
    T& ref = *component;
    Attach(std::move(component), typeid(T), CallbackMask<T>());
    return ref;
  }
  // Adds a component of a described class by name; null for an unknown or abstract class.
  Component* AddComponent(std::string_view className);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  // By described class name, counting base classes: GetComponent("Component") finds any.
  Component* GetComponent(std::string_view className) const;
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitTree(includeInactive, [&](const SceneObject& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitTree(includeInactive, [&](const SceneObject& o) {
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }

  // Update hooks a component class overrides, found at compile time so that the frame only
  // visits components that have work to do.
  static constexpr unsigned kUpdate = 1, kLateUpdate = 2, kFixedUpdate = 4;
  template <class T>
  static constexpr unsigned CallbackMask() {
    unsigned mask = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) mask |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) {
      mask |= kLateUpdate;
    }
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) {
      mask |= kFixedUpdate;
    }
    return mask;
  }

 private:
  friend class Engine;
  friend class Transform;

  void Attach(std::unique_ptr<Component> component, const std::type_info& type, unsigned mask);
  // Visits this object and its descendants depth first until `visit` returns false.
  template <class F>
  bool VisitTree(bool includeInactive, F&& visit) const {
    if (!includeInactive && !activeInHierarchy_ && live()) return true;
    if (!visit(*this)) return false;
    for (const auto& child : transform_.children_) {
      if (!child->VisitTree(includeInactive, visit)) return false;
    }
    return true;
  }

  Engine& engine_;
  int id_;
  std::string name_;
  std::string tag_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  Scene* scene_ = nullptr;
  bool keepAcrossLoads_ = false;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
