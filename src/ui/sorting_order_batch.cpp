/*
 * Shifts the sorting orders of a sub-tree by one common amount, so the differences between them
 * stay the same. The normalize operations search the renderers for an extreme and hand its
 * negative to ApplyOffsetBy, which changes renderers and canvases alike and logs each change. The
 * shrink and expand operations only log a warning.
 */
#include "ui/sorting_order_batch.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace {

// Where the searches for the lowest and highest renderer order start.
constexpr int kSearchStart = 100000;

}  // namespace

int SortingOrderBatch::RendererComparer::Compare(const engine::Renderer& a,
                                                 const engine::Renderer& b) const {
  // Comparing instead of subtracting avoids integer overflow for orders far apart.
  return a.sortingOrder < b.sortingOrder ? -1 : (a.sortingOrder > b.sortingOrder ? 1 : 0);
}

void SortingOrderBatch::ApplyOffsetBy(int offset) {
  if (offset == 0) return;
  engine::Log& log = engine().log();
  ENGINE_LOG_INFO(log, "开始");
  for (engine::Renderer* renderer : sceneObject().GetComponentsInChildren<engine::Renderer>(true)) {
    // The old order is kept because the log line is written after the change.
    const int before = renderer->sortingOrder;
    renderer->sortingOrder = before + offset;
    ENGINE_LOG_INFO(log, "处理 {} [{}]->[{}]", renderer->sceneObject().name(), before,
                    renderer->sortingOrder);
  }
  for (engine::Canvas* canvas : sceneObject().GetComponentsInChildren<engine::Canvas>(true)) {
    const int before = canvas->sortingOrder;
    canvas->sortingOrder = before + offset;
    ENGINE_LOG_INFO(log, "处理 {} [{}]->[{}]", canvas->sceneObject().name(), before,
                    canvas->sortingOrder);
  }
  ENGINE_LOG_INFO(log, "结束");
}

void SortingOrderBatch::NormalizeSortingOrderToBot() {
  int lowest = kSearchStart;
  for (const engine::Renderer* r : sceneObject().GetComponentsInChildren<engine::Renderer>(true)) {
    lowest = std::min(lowest, r->sortingOrder);
  }
  // Renderer orders -5, 3 and 10 give a shift of 5 and become 0, 8 and 15. Canvases move by 5 too,
  // though the search ignores them, so a canvas can still end below 0. A repeated call finds 0 and
  // changes nothing.
  ApplyOffsetBy(-lowest);
}

void SortingOrderBatch::NormalizeSortingOrderToTop() {
  // The search starts low so that negative orders can still raise it: -8 and -3 give -3, a shift
  // of 3, and end at -5 and 0.
  int highest = -kSearchStart;
  for (const engine::Renderer* r : sceneObject().GetComponentsInChildren<engine::Renderer>(true)) {
    highest = std::max(highest, r->sortingOrder);
  }
  ApplyOffsetBy(-highest);
}

void SortingOrderBatch::NotYetBuilt() {
  ENGINE_LOG_WARNING(engine().log(), "功能开发中...");
}

void SortingOrderBatch::ShrinkSortingOrdersToBot() {
  NotYetBuilt();
}
void SortingOrderBatch::ShrinkSortingOrdersToTop() {
  NotYetBuilt();
}
void SortingOrderBatch::ExpandSortingOrdersToBot() {
  NotYetBuilt();
}
void SortingOrderBatch::ExpandSortingOrdersToTop() {
  NotYetBuilt();
}
