#pragma once

#include "platform/core/component.h"

// A drawable in a sub-tree moved as a whole by a SortingOrderBase on the sub-tree's root:
// `offset` is its order relative to the sub-tree's base.
//
// Setting the order of a drawable sets it on every renderer (mesh, sprite, particle) and every
// canvas on this component's own object; an object may carry several and all get the same value.
class SortingOrderOffset : public engine::Component {
 public:
  int offset = 0;

  // Sets the order to baseOrder + offset.
  void ModifySortingOrder(int baseOrder);
  // Sets the order to `order` as it is.
  void SetOrder(int order);
  // Adds offset to the current order of each drawable on the object.
  void AddOffsetToCurrentOrder();
};
