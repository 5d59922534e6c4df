/*
 * Builds and tears down scene objects, guards their tag, layer and active state, and attaches
 * components. An object registers with the engine when constructed and unregisters when destroyed;
 * a component joins through Attach, which fills in its identity before the engine is told of it.
 */
#include "platform/core/scene_object.h"

#include "platform/core/engine.h"
#include "platform/meta/class_registry.h"

#define ENGINE_LOG_DOMAIN "core"

namespace engine {

SceneObject::SceneObject(Key, Engine& engine, std::string name)
    : engine_(engine),
      id_(engine.NextId()),
      name_(std::move(name)),
      tag_("Untagged"),
      transform_(*this) {
  engine_.Register(*this);
}

// Cleared by hand because members die in reverse order: components_ would go before transform_,
// and both only after Unregister.
SceneObject::~SceneObject() {
  // Children first (they are owned by the transform), then the components.
  transform_.children_.clear();
  components_.clear();
  engine_.Unregister(*this);
}

std::string SceneObject::path() const {
  std::string p = name_;
  // For Ok below Panel below Canvas, p grows from "Ok" to "Panel/Ok" to "Canvas/Panel/Ok".
  for (const Transform* t = transform_.parent(); t != nullptr; t = t->parent()) {
    p = t->sceneObject().name() + "/" + p;
  }
  return p;
}

bool SceneObject::SetTag(std::string_view tag) {
  if (!engine_.IsTagDefined(tag)) {
    ENGINE_LOG_ERROR(engine_.log(), "tag '{}' is not declared (object '{}')", tag, path());
    return false;
  }
  tag_ = std::string(tag);
  return true;
}

bool SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    ENGINE_LOG_ERROR(engine_.log(), "layer {} is out of range 0..31 (object '{}')", layer, path());
    return false;
  }
  layer_ = layer;
  return true;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // Template and destroyed objects just store the flag.
  if (live() && !destroyed_) engine_.RefreshActive(*this);
}

Component* SceneObject::AddComponent(std::string_view className) {
  const ClassInfo* info = engine_.classes().Find(className);
  if (info == nullptr || !info->create) return nullptr;
  return &info->create(*this);
}

Component* SceneObject::GetComponent(std::string_view className) const {
  const ClassInfo* wanted = engine_.classes().Find(className);
  if (wanted == nullptr) return nullptr;
  for (const auto& c : components_) {
    // Components whose class is not described have no classInfo and are skipped.
    if (c->classInfo() != nullptr && c->classInfo()->IsA(*wanted)) return c.get();
  }
  return nullptr;
}

void SceneObject::Attach(std::unique_ptr<Component> component, const std::type_info& type,
                         unsigned mask) {
  Component& c = *component;
  c.object_ = this;
  c.classInfo_ = engine_.classes().Find(std::type_index(type));
  c.id_ = engine_.NextId();
  c.callbacks_ = mask;
  engine_.Register(c);
  components_.push_back(std::move(component));
  // Comes last, because on a live active object the component awakes at once and needs its object
  // and id.
  engine_.OnComponentAttached(c);
}

}  // namespace engine
