#include "platform/input/ui_event_system.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_draw_order.h"

namespace engine {
namespace {

// What the objects above a point of the walk decide for everything under them.
struct Reach {
  const Canvas* canvas = nullptr;  // the nearest canvas, enabled or not
  bool blocked = false;            // a canvas group blocks raycasts
  bool clipped = false;            // a mask's rectangle leaves the point out
};

}  // namespace

UiEventSystem::ComponentKind UiEventSystem::KindOf(const Component& c) const {
  // A failed dynamic_cast walks every base of the class, which for the widgets is most of a hit
  // test's cost; each class is sorted once.
  const std::type_info* type = &typeid(c);
  if (auto it = kinds_.find(type); it != kinds_.end()) return it->second;
  ComponentKind kind = ComponentKind::Other;
  if (dynamic_cast<const RectTransform*>(&c) != nullptr) {
    kind = ComponentKind::Rect;
  } else if (dynamic_cast<const Graphic*>(&c) != nullptr) {
    kind = ComponentKind::Graphic;
  } else if (dynamic_cast<const Canvas*>(&c) != nullptr) {
    kind = ComponentKind::Canvas;
  } else if (dynamic_cast<const CanvasGroup*>(&c) != nullptr) {
    kind = ComponentKind::Group;
  } else if (dynamic_cast<const Mask*>(&c) != nullptr) {
    kind = ComponentKind::Mask;
  }
  kinds_.emplace(type, kind);
  return kind;
}

// One walk down the scenes' trees in hierarchy order (the order of the draw list): each object
// is looked at once, and a subtree that a blocking group, a mask or a world-space root canvas
// leaves out is not entered.
std::vector<Graphic*> UiEventSystem::RaycastAll(Vector2 screen) const {
  struct Candidate {
    Graphic* graphic;
    UiDrawOrderKey key;
  };
  std::vector<Candidate> hits;
  std::size_t index = 0;
  std::vector<Graphic*> graphics;
  const std::function<void(const SceneObject&, Reach)> visit = [&](const SceneObject& o,
                                                                   Reach reach) {
    if (!o.activeInHierarchy() || o.destroyed()) return;
    graphics.clear();
    const RectTransform* rect = nullptr;
    bool masked = false;
    for (Component* c : o.GetComponents<Component>()) {
      switch (KindOf(*c)) {
        case ComponentKind::Rect:
          rect = static_cast<const RectTransform*>(c);
          break;
        case ComponentKind::Graphic:
          graphics.push_back(dynamic_cast<Graphic*>(c));
          break;
        case ComponentKind::Canvas: {
          const auto* canvas = dynamic_cast<const Canvas*>(c);
          // The first canvas on the way down is a root canvas: it decides the screen model.
          if (reach.canvas == nullptr && canvas->renderMode() == Canvas::RenderMode::WorldSpace) {
            return;
          }
          reach.canvas = canvas;
          break;
        }
        case ComponentKind::Group: {
          const auto* group = dynamic_cast<const CanvasGroup*>(c);
          if (group->isActiveAndEnabled() && !group->blocksRaycasts) return;
          break;
        }
        case ComponentKind::Mask:
          masked = masked || c->isActiveAndEnabled();
          break;
        case ComponentKind::Other:
          break;
      }
    }
    if (masked && rect != nullptr && !rect->RectangleContainsScreenPoint(screen)) return;
    for (Graphic* g : graphics) {
      const std::size_t at = index++;
      if (g == nullptr || !g->raycastTarget || !g->isActiveAndEnabled() || g->destroyed()) continue;
      if (reach.canvas == nullptr || !reach.canvas->isActiveAndEnabled()) continue;
      if (rect == nullptr || !rect->RectangleContainsScreenPoint(screen)) continue;
      hits.push_back({g, DrawOrderKey(*reach.canvas, at)});
    }
    const Transform& t = o.transform();
    for (int i = 0; i < t.childCount(); ++i) visit(t.GetChild(i)->sceneObject(), reach);
  };
  auto visitScene = [&](const Scene& scene) {
    if (!scene.isLoaded()) return;
    for (SceneObject* root : scene.GetRootObjects()) visit(*root, Reach{});
  };
  for (const auto& scene : engine_.loadedScenes()) visitScene(*scene);
  visitScene(engine_.keptScene());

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
  // A touch that ended in this frame is still found, so the frame of a lift can be tested too.
  const std::optional<Touch> touch = input->FindTouch(pointerId);
  return touch.has_value() && IsPointOverUi(touch->position);
}

}  // namespace engine
