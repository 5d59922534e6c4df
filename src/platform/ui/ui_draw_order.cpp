/*
 * Finds the canvas that decides a graphic's sorting order by climbing the transform parents, and
 * packs the result into a comparable key.
 */
#include "platform/ui/ui_draw_order.h"

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/ui/canvas.h"

namespace engine {

const Canvas& SortingCanvas(const Canvas& enclosing) {
  // The climb starts at the enclosing canvas itself, so the nearest active override wins over
  // those further up.
  for (const Transform* t = &enclosing.transform(); t != nullptr; t = t->parent()) {
    const Canvas* c = t->sceneObject().GetComponent<Canvas>();
    if (c != nullptr && c->overrideSorting && c->isActiveAndEnabled()) return *c;
  }
  return enclosing.rootCanvas();
}

UiDrawOrderKey DrawOrderKey(const Canvas& enclosing, std::size_t hierarchyIndex) {
  const Canvas& root = enclosing.rootCanvas();
  const int overlay = root.renderMode() == Canvas::RenderMode::ScreenSpaceOverlay ? 1 : 0;
  return {overlay, SortingCanvas(enclosing).sortingOrder, hierarchyIndex};
}

}  // namespace engine
