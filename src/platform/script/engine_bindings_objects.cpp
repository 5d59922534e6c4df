// Scene objects, transforms and the members every component has, for scripts. Objects are found
// and made through the engine; components are named by their described class ("Text", "Slider").

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/meta/class_registry.h"
#include "platform/script/class_binder.h"
#include "platform/script/script_error.h"

namespace engine {

// Both functions are called from engine_bindings.cpp, which repeats these declarations instead of
// sharing a header. A change to the parameters must be made in both places, or the call fails only
// at link time.
void BindObjectClasses(LuaState& state);
void ExtendCoreClass(LuaState& state, const ClassInfo& info);

namespace {

// Components of `object` whose described class is `wanted` or derives from it.
void CollectComponents(const SceneObject& object, const ClassInfo& wanted,
                       std::vector<Component*>& out) {
  for (const auto& c : object.components()) {
    // A component may have no described class, so the null test must come before IsA. Matches are
    // appended without clearing the list, which lets a tree walk gather many objects into one
    // result; the pointers stay owned by their scene object.
    if (c->classInfo() != nullptr && c->classInfo()->IsA(wanted)) out.push_back(c.get());
  }
}

// Depth first from `object`, the same walk as SceneObject::GetComponentInChildren: a live object
// that is not active in the hierarchy is skipped with its subtree unless inactive ones are asked
// for (template objects are never active, so their trees are always searched). Stops after the
// first match when `first` is set.
void CollectInTree(const SceneObject& object, const ClassInfo& wanted, bool includeInactive,
                   bool first, std::vector<Component*>& out) {
  // The test covers the starting object too: a search from an inactive live object finds nothing,
  // not even its own components, unless inactive ones are asked for. Without the live() part, a
  // search in a template would end at its root.
  if (!includeInactive && object.live() && !object.activeInHierarchy()) return;
  // An object's own matches come before those of its children. The `first` flag is not looked at
  // here, so an object with two matches adds both, and a caller wanting one takes the front.
  CollectComponents(object, wanted, out);
  const Transform& t = object.transform();
  // The list is shared by the whole recursion, so a match at any depth ends each enclosing loop as
  // well. With `first` set and children A, B and C, where only B matches, C is never visited.
  for (int i = 0; i < t.childCount() && !(first && !out.empty()); ++i) {
    CollectInTree(t.GetChild(i)->sceneObject(), wanted, includeInactive, first, out);
  }
}

// SceneObject

Transform* ObjectTransform(SceneObject& object) {
  return &object.transform();
}

Component* ObjectGetComponent(SceneObject& object, std::string_view typeName) {
  return object.GetComponent(typeName);
}

// An unknown class name gives null, the same answer as no match, so a misspelled name is not
// reported. The object itself is searched before its children.
Component* ObjectGetComponentInChildren(SceneObject& object, std::string_view typeName,
                                        std::optional<bool> includeInactive) {
  const ClassInfo* wanted = object.engine().classes().Find(typeName);
  if (wanted == nullptr) return nullptr;
  std::vector<Component*> found;
  // A script may leave the last argument out, which means that inactive objects are skipped.
  CollectInTree(object, *wanted, includeInactive.value_or(false), true, found);
  return found.empty() ? nullptr : found.front();
}

// Same walk as the single search but without the early stop. The result is in depth-first order:
// one match on the object and two on a child give three entries, the object's own first. An
// unknown class name gives an empty list.
std::vector<Component*> ObjectGetComponentsInChildren(SceneObject& object,
                                                      std::string_view typeName,
                                                      std::optional<bool> includeInactive) {
  std::vector<Component*> found;
  const ClassInfo* wanted = object.engine().classes().Find(typeName);
  if (wanted != nullptr) {
    CollectInTree(object, *wanted, includeInactive.value_or(false), false, found);
  }
  return found;
}

// Looks at this object only and does not test whether it is active, unlike the searches through
// children.
std::vector<Component*> ObjectGetComponents(SceneObject& object, std::string_view typeName) {
  std::vector<Component*> found;
  const ClassInfo* wanted = object.engine().classes().Find(typeName);
  if (wanted != nullptr) CollectComponents(object, *wanted, found);
  return found;
}

// Unlike the finds, adding needs a class that exists and can be made: anything else is a mistake
// in the script, raised where it was made.
Component* ObjectAddComponent(SceneObject& object, std::string_view typeName) {
  const ClassInfo* info = object.engine().classes().Find(typeName);
  if (info == nullptr) {
    throw ScriptError(
        fmt::format("SceneObject:AddComponent: no component class is named '{}'", typeName));
  }
  // A described class without a create function is abstract. Testing it here gives the script a
  // message with the name it used, before the engine is asked to make anything.
  if (!info->create) {
    throw ScriptError(fmt::format(
        "SceneObject:AddComponent: '{}' is an abstract component class and cannot be added",
        typeName));
  }
  return object.AddComponent(typeName);
}

SceneObject* FindObject(Engine& engine, std::string_view nameOrPath) {
  return engine.Find(nameOrPath);
}

SceneObject* FindObjectWithTag(Engine& engine, std::string_view tag) {
  return engine.FindWithTag(tag);
}

std::vector<SceneObject*> FindObjectsWithTag(Engine& engine, std::string_view tag) {
  return engine.FindAllWithTag(tag);
}

// Bound together with DestroyComponent under the single script name "Destroy"; the two differ in
// the type of their second parameter.
void DestroyObject(Engine& engine, SceneObject& object) {
  engine.Destroy(object);
}

void DestroyComponent(Engine& engine, Component& component) {
  engine.Destroy(component);
}

// The original is a reference, so there must be an object to copy, while the parent may be null
// and is passed on as it is.
SceneObject& InstantiateObject(Engine& engine, SceneObject& original, Transform* parent) {
  return engine.Instantiate(original, parent);
}

SceneObject& NewObject(Engine& engine, std::string name, Transform* parent) {
  return engine.CreateObject(std::move(name), parent);
}

// Transform

std::string TransformName(Transform& t) {
  // A transform has no separate name: reading and writing go to its scene object, so the two
  // cannot differ.
  return t.sceneObject().name();
}

void SetTransformName(Transform& t, std::string name) {
  t.sceneObject().SetName(std::move(name));
}

Component* TransformGetComponent(Transform& t, std::string_view typeName) {
  return t.sceneObject().GetComponent(typeName);
}

bool SetParentOf(Transform& t, Transform* parent, std::optional<bool> worldPositionStays) {
  // An omitted worldPositionStays counts as true. The result goes back to the script, which can
  // tell a refused move from a completed one; the property form below cannot show that.
  return t.SetParent(parent, worldPositionStays.value_or(true));
}

// The property form has no answer: a refused move (a cycle) is logged by the engine and changes
// nothing, as with SetParent.
void SetParentProperty(Transform& t, Transform* parent) {
  // No second argument is given, so the default comes from Transform::SetParent itself and not
  // from the value_or above. A change to one default does not reach the other.
  t.SetParent(parent);
}

bool IsChildOf(Transform& t, Transform* ancestor) {
  // The null test must come first because Transform::IsChildOf takes a reference; for a null
  // ancestor the answer is false.
  return ancestor != nullptr && t.IsChildOf(*ancestor);
}

// Component

std::string ComponentName(Component& c) {
  // As with transforms, this is the scene object's name, so renaming through one component shows
  // on the others of the same object.
  return c.sceneObject().name();
}

void SetComponentName(Component& c, std::string name) {
  c.sceneObject().SetName(std::move(name));
}

Component* ComponentGetComponent(Component& c, std::string_view typeName) {
  return c.sceneObject().GetComponent(typeName);
}

bool ComponentCompareTag(Component& c, std::string_view tag) {
  return c.sceneObject().CompareTag(tag);
}

}  // namespace

// Property takes a getter and, where writing is allowed, a setter. Method binds a member function
// directly, Extension binds a free function whose first parameter is the object, and each
// StaticFunction here takes the Engine first.
void BindObjectClasses(LuaState& state) {
  // activeSelf and activeInHierarchy have no setter; scripts switch an object on or off through
  // SetActive.
  BindClass<SceneObject>(state, "SceneObject")
      .Property<&SceneObject::name, &SceneObject::SetName>("name")
      .Property<&SceneObject::tag, &SceneObject::SetTag>("tag")
      .Property<&SceneObject::layer, &SceneObject::SetLayer>("layer")
      .Property<&SceneObject::activeSelf>("activeSelf")
      .Property<&SceneObject::activeInHierarchy>("activeInHierarchy")
      .Property<&SceneObject::instanceId>("instanceId")
      .Property<&ObjectTransform>("transform")
      .Method<&SceneObject::SetActive>("SetActive")
      .Method<&SceneObject::CompareTag>("CompareTag")
      .Extension<&ObjectGetComponent>("GetComponent")
      .Extension<&ObjectGetComponentInChildren>("GetComponentInChildren")
      .Extension<&ObjectGetComponents>("GetComponents")
      .Extension<&ObjectGetComponentsInChildren>("GetComponentsInChildren")
      .Extension<&ObjectAddComponent>("AddComponent")
      .StaticFunction<&NewObject>("New")
      .StaticFunction<&FindObject>("Find")
      .StaticFunction<&FindObjectWithTag>("FindWithTag")
      .StaticFunction<&FindObjectsWithTag>("FindObjectsWithTag")
      .StaticFunction<&DestroyObject, &DestroyComponent>("Destroy")
      .StaticFunction<&InstantiateObject>("Instantiate");

  // Members that need an optional argument, a null test or a detour to the scene object go through
  // the free functions above; the others bind Transform's own functions. The parent property and
  // SetParent reach the same engine call by different wrappers.
  BindClass<Transform>(state, "Transform")
      .Property<&Transform::position, &Transform::SetPosition>("position")
      .Property<&Transform::localPosition, &Transform::SetLocalPosition>("localPosition")
      .Property<&Transform::rotation, &Transform::SetRotation>("rotation")
      .Property<&Transform::localRotation, &Transform::SetLocalRotation>("localRotation")
      .Property<&Transform::eulerAngles, &Transform::SetEulerAngles>("eulerAngles")
      .Property<&Transform::localEulerAngles, &Transform::SetLocalEulerAngles>("localEulerAngles")
      .Property<&Transform::localScale, &Transform::SetLocalScale>("localScale")
      .Property<&Transform::lossyScale>("lossyScale")
      .Property<&Transform::forward>("forward")
      .Property<&Transform::right>("right")
      .Property<&Transform::up>("up")
      .Property<&Transform::parent, &SetParentProperty>("parent")
      .Property<&Transform::root>("root")
      .Property<&Transform::childCount>("childCount")
      .Property<&Transform::sceneObject>("sceneObject")
      .Property<&TransformName, &SetTransformName>("name")
      .Method<&Transform::GetChild>("GetChild")
      .Method<&Transform::Find>("Find")
      .Extension<&SetParentOf>("SetParent")
      .Extension<&IsChildOf>("IsChildOf")
      .Method<&Transform::GetSiblingIndex>("GetSiblingIndex")
      .Method<&Transform::SetSiblingIndex>("SetSiblingIndex")
      .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling")
      .Method<&Transform::SetAsLastSibling>("SetAsLastSibling")
      .Method<&Transform::Translate>("Translate")
      .Method<&Transform::TransformPoint>("TransformPoint")
      .Method<&Transform::InverseTransformPoint>("InverseTransformPoint")
      .Method<&Transform::TransformDirection>("TransformDirection")
      .Method<&Transform::InverseTransformDirection>("InverseTransformDirection")
      .Extension<&TransformGetComponent>("GetComponent");
}

// Members of the base component class. They must be bound before the described subclasses are
// registered, since a class starts with a copy of its base's members.
void ExtendCoreClass(LuaState& state, const ClassInfo& info) {
  // Runs for each described class, but the comparison is for the exact type, so subclasses return
  // here and get these members from the copy of their base.
  if (info.type != typeid(Component)) return;
  BindClass<Component>(state, "Component")
      .Property<&Component::sceneObject>("sceneObject")
      .Property<&Component::transform>("transform")
      .Property<&Component::enabled, &Component::SetEnabled>("enabled")
      .Property<&Component::isActiveAndEnabled>("isActiveAndEnabled")
      .Property<&Component::instanceId>("instanceId")
      .Property<&ComponentName, &SetComponentName>("name")
      .Extension<&ComponentGetComponent>("GetComponent")
      .Extension<&ComponentCompareTag>("CompareTag");
}

}  // namespace engine
