/*
 * Writes sorting orders to the renderers and canvases among its own object's components, either as
 * one common value or as an increment to each.
 */
#include "ui/sorting_order_offset.h"

#include "platform/core/scene_object.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"

void SortingOrderOffset::ModifySortingOrder(int baseOrder) {
  SetOrder(baseOrder + offset);
}

void SortingOrderOffset::SetOrder(int order) {
  for (const auto& c : sceneObject().components()) {
    // The cast also matches classes derived from Renderer and gives null for other components.
    if (auto* renderer = dynamic_cast<engine::Renderer*>(c.get())) renderer->sortingOrder = order;
    if (auto* canvas = dynamic_cast<engine::Canvas*>(c.get())) canvas->sortingOrder = order;
  }
}

void SortingOrderOffset::AddOffsetToCurrentOrder() {
  for (const auto& c : sceneObject().components()) {
    // Each drawable starts from its own order: with offset 2, 4 and 7 become 6 and 9.
    if (auto* renderer = dynamic_cast<engine::Renderer*>(c.get())) renderer->sortingOrder += offset;
    if (auto* canvas = dynamic_cast<engine::Canvas*>(c.get())) canvas->sortingOrder += offset;
  }
}
