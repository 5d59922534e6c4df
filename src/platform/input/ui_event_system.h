#pragma once

#include <vector>

#include "platform/math/vector2.h"

namespace engine {

class Engine;
class Graphic;

// Which UI graphics are under a screen point, an engine service
// (engine.Service<UiEventSystem>()). Pointer code asks it before it treats a press as a press
// on the game world.
//
// A graphic (Image, Text) can be hit when it is active and enabled, has raycastTarget set, has
// a RectTransform, sits under an active and enabled canvas whose root canvas is a screen-space
// one (ScreenSpaceOverlay, or ScreenSpaceCamera), and no active and enabled CanvasGroup on it or
// its parents has blocksRaycasts cleared. It is hit when its rectangle contains the point,
// edges included.
//
// Hits are ordered top-most first, the reverse of the drawing order (platform/ui/ui_draw_order.h):
// overlay canvases above camera canvases, then the higher sorting order (of the nearest canvas
// with overrideSorting, else of the root canvas), then the later graphic in hierarchy order
// (drawn over the earlier ones).
class UiEventSystem {
 public:
  explicit UiEventSystem(Engine& engine) : engine_(engine) {}

  std::vector<Graphic*> RaycastAll(Vector2 screen) const;
  bool IsPointOverUi(Vector2 screen) const;
  // pointerId -1 (or any negative id): the mouse pointer (Input::mousePosition). Otherwise the
  // touch with that finger id in this frame; false when that finger is not down.
  bool IsPointerOverUi(int pointerId = -1) const;

 private:
  Engine& engine_;
};

}  // namespace engine
