#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "ui/sorting_order_offset.h"

// Moves a whole sub-tree of drawables in sorting order in one call, keeping the relative order
// inside it that the offsets give.
//
// `children` is every SortingOrderOffset on the root and all its descendants, inactive ones
// included, in depth-first order. It is collected on the first operation and kept: offsets
// added under the root later are not affected by later calls. An offset whose object was
// destroyed since is skipped.
class SortingOrderBase : public engine::Component {
 public:
  // Sets every child's order to baseOrder + its offset.
  void OffsetOrder(int baseOrder);
  // Sets every child's order to baseOrder (offsets not used).
  void SetOrder(int baseOrder);
  // Adds every child's offset to its current order.
  void SetOrderRelative();

  // The collected children (collecting them on first use); destroyed ones read as null.
  const std::vector<engine::ObjectRef<SortingOrderOffset>>& children();

 private:
  template <class F>
  void ForEachChild(F&& f);

  std::vector<engine::ObjectRef<SortingOrderOffset>> children_;
  bool collected_ = false;
};
