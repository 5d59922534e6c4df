#include "platform/assets/template_object.h"

#include "platform/core/scene_object.h"

namespace engine {

TemplateObject::TemplateObject(std::unique_ptr<SceneObject> root) : root_(std::move(root)) {}

TemplateObject::~TemplateObject() = default;

void TemplateObject::Destroy() {
  // The tree is detached and never live, so it goes at once: its objects leave the engine's id
  // table, and script handles to them find nothing from then on.
  root_.reset();
}

}  // namespace engine
