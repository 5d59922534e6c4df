/*
 * Passes one order operation on to the offset components below its object. The three public
 * operations go through ForEachChild, which uses the list that children() gathers once.
 */
#include "ui/sorting_order_base.h"

#include "platform/core/scene_object.h"

const std::vector<engine::ObjectRef<SortingOrderOffset>>& SortingOrderBase::children() {
  if (!collected_) {
    // A separate flag lets an empty result count as collected too, so the search isn't repeated.
    collected_ = true;
    for (SortingOrderOffset* offset :
         sceneObject().GetComponentsInChildren<SortingOrderOffset>(true)) {
      children_.emplace_back(offset);
    }
  }
  return children_;
}

template <class F>
void SortingOrderBase::ForEachChild(F&& f) {
  for (const auto& ref : children()) {
    if (SortingOrderOffset* child = ref.get()) f(*child);
  }
}

void SortingOrderBase::OffsetOrder(int baseOrder) {
  ForEachChild([baseOrder](SortingOrderOffset& c) { c.ModifySortingOrder(baseOrder); });
}

void SortingOrderBase::SetOrder(int baseOrder) {
  ForEachChild([baseOrder](SortingOrderOffset& c) { c.SetOrder(baseOrder); });
}

// Calls accumulate: order 10 with offset 3 becomes 13, then 16.
void SortingOrderBase::SetOrderRelative() {
  ForEachChild([](SortingOrderOffset& c) { c.AddOffsetToCurrentOrder(); });
}
