#include "platform/input/ui_event_system.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_draw_order.h"

namespace engine {
namespace {

bool BlockedByGroup(const SceneObject& object) {
  for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
    for (const CanvasGroup* g : t->sceneObject().GetComponents<CanvasGroup>()) {
      if (g->isActiveAndEnabled() && !g->blocksRaycasts) return true;
    }
  }
  return false;
}

// A point outside the rectangle of any mask on the object or its parents is clipped away.
bool ClippedByMask(const SceneObject& object, Vector2 screen) {
  for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
    const SceneObject& o = t->sceneObject();
    for (const Mask* m : o.GetComponents<Mask>()) {
      if (!m->isActiveAndEnabled()) continue;
      const RectTransform* rect = o.GetComponent<RectTransform>();
      if (rect != nullptr && !rect->RectangleContainsScreenPoint(screen)) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Graphic*> UiEventSystem::RaycastAll(Vector2 screen) const {
  struct Candidate {
    Graphic* graphic;
    UiDrawOrderKey key;
  };
  std::vector<Candidate> hits;
  const std::vector<Graphic*> graphics = engine_.FindComponents<Graphic>();
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    Graphic* g = graphics[i];
    if (!g->raycastTarget || !g->isActiveAndEnabled() || g->destroyed()) continue;
    const SceneObject& object = g->sceneObject();
    const Canvas* canvas = Canvas::Enclosing(object);
    if (canvas == nullptr || !canvas->isActiveAndEnabled()) continue;
    if (canvas->rootCanvas().renderMode() == Canvas::RenderMode::WorldSpace) continue;
    const RectTransform* rect = object.GetComponent<RectTransform>();
    if (rect == nullptr || !rect->RectangleContainsScreenPoint(screen)) continue;
    if (BlockedByGroup(object) || ClippedByMask(object, screen)) continue;
    hits.push_back({g, DrawOrderKey(*canvas, i)});
  }
  std::sort(hits.begin(), hits.end(),
            [](const Candidate& a, const Candidate& b) { return DrawnBefore(b.key, a.key); });
  std::vector<Graphic*> out;
  out.reserve(hits.size());
  for (const Candidate& c : hits) out.push_back(c.graphic);
  return out;
}

bool UiEventSystem::IsPointOverUi(Vector2 screen) const {
  return !RaycastAll(screen).empty();
}

bool UiEventSystem::IsPointerOverUi(int pointerId) const {
  const Input* input = engine_.FindService<Input>();
  if (pointerId < 0) return IsPointOverUi(input != nullptr ? input->mousePosition() : Vector2{});
  if (input == nullptr) return false;
  const std::optional<Touch> touch = input->FindTouch(pointerId);
  return touch.has_value() && IsPointOverUi(touch->position);
}

}  // namespace engine
