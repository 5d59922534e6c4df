#pragma once

#include "platform/core/component.h"

namespace engine {
class Renderer;
}

// A tool component for editing the sorting orders of a whole sub-tree at once: every renderer
// and canvas on its object and all its descendants, inactive ones included.
class SortingOrderBatch : public engine::Component {
 public:
  // Orders two renderers by ascending sorting order.
  class RendererComparer {
   public:
    // Negative when a sorts before b, positive when after, 0 for equal orders.
    int Compare(const engine::Renderer& a, const engine::Renderer& b) const;
    bool operator()(const engine::Renderer* a, const engine::Renderer* b) const {
      return Compare(*a, *b) < 0;
    }
  };

  RendererComparer comparer;

  // Adds `offset` to the order of every renderer, then of every canvas, logging "开始", one
  // "处理 <name> [old]->[new]" line per drawable and "结束". An offset of 0 does nothing and logs
  // nothing.
  void ApplyOffsetBy(int offset);
  // Shifts so that the lowest renderer order becomes 0 (by -100000 when there is no renderer).
  void NormalizeSortingOrderToBot();
  // Shifts so that the highest renderer order becomes 0 (by 100000 when there is no renderer).
  void NormalizeSortingOrderToTop();
  // Reserved for later tools: each logs the warning "功能开发中..." and changes nothing.
  void ShrinkSortingOrdersToBot();
  void ShrinkSortingOrdersToTop();
  void ExpandSortingOrdersToBot();
  void ExpandSortingOrdersToTop();

 private:
  void NotYetBuilt();
};
