#include "platform/render/animator.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/ui/canvas.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

void ChangeLayerOf(engine::Transform& transform, int layer, std::string_view excludeChild) {
  transform.sceneObject().SetLayer(layer);
  for (int i = 0; i < transform.childCount(); ++i) {
    engine::Transform* child = transform.GetChild(i);
    if (!excludeChild.empty() && child->sceneObject().name() == excludeChild) continue;
    ChangeLayerOf(*child, layer, excludeChild);
  }
}

}  // namespace

float Util::GetClipLength(const engine::Animator* animator, std::string_view clip) {
  if (animator == nullptr) return 0.0f;
  const float length = animator->GetClipLength(clip);
  return length < 0.0f ? 0.0f : length;
}

engine::SceneObject* Util::Child(engine::SceneObject* go, std::string_view subnode) {
  if (go == nullptr) return nullptr;
  engine::Transform* found = go->transform().Find(subnode);
  return found != nullptr ? &found->sceneObject() : nullptr;
}

engine::SceneObject* Util::Peer(engine::SceneObject* go, std::string_view subnode) {
  if (go == nullptr || go->transform().parent() == nullptr) return nullptr;
  return Child(&go->transform().parent()->sceneObject(), subnode);
}

void Util::ClearChild(engine::Engine& engine, engine::SceneObject* go) {
  if (go == nullptr) return;
  engine::Transform& transform = go->transform();
  for (int i = transform.childCount() - 1; i >= 0; --i) {
    engine.Destroy(transform.GetChild(i)->sceneObject());
  }
}

void Util::SetSortingOrderRelative(engine::Transform* parent, int weightVal) {
  if (parent == nullptr) return;
  for (int i = 0; i < parent->childCount(); ++i) {
    engine::Transform* child = parent->GetChild(i);
    if (child->childCount() > 0) SetSortingOrderRelative(child, weightVal);
    engine::SceneObject& object = child->sceneObject();
    if (auto* canvas = object.GetComponent<engine::Canvas>()) {
      if (canvas->overrideSorting) canvas->sortingOrder += weightVal;
    } else if (object.GetComponent<engine::ParticleSystem>() != nullptr) {
      if (auto* renderer = object.GetComponent<engine::Renderer>()) {
        renderer->sortingOrder += weightVal;
      }
    }
  }
}

std::shared_ptr<engine::Sprite> Util::Texture2Sprite(
    const std::shared_ptr<engine::Texture>& texture) {
  if (!texture) return nullptr;
  auto sprite = std::make_shared<engine::Sprite>();
  const auto width = static_cast<float>(texture->width);
  const auto height = static_cast<float>(texture->height);
  sprite->SetName(texture->name());
  sprite->textureSize = engine::Vector2(width, height);
  sprite->rect = engine::Rect(0.0f, 0.0f, width, height);
  sprite->pivot = engine::Vector2(0.0f, 0.0f);
  return sprite;
}

void Util::ChangeLayer(engine::Transform* transform, int layer, std::string_view excludeChild) {
  if (transform != nullptr) ChangeLayerOf(*transform, layer, excludeChild);
}

void Util::ChangeWorldPosition(engine::SceneObject* go, float x, float y, float z) {
  if (go != nullptr) go->transform().SetPosition(engine::Vector3(x, y, z));
}

void Util::ChangeLocalPosition(engine::SceneObject* go, float x, float y, float z) {
  if (go != nullptr) go->transform().SetLocalPosition(engine::Vector3(x, y, z));
}
