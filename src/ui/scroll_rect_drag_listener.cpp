/*
 * Remembers where a drag was pressed and, when it ends, turns press and release into one direction
 * flag that is passed to the script listeners.
 */
#include "ui/scroll_rect_drag_listener.h"

#include <cmath>

void ScrollRectDragListener::AddOnEndDragListener(engine::ScriptFunction fn) {
  if (fn) listeners_.push_back(std::move(fn));
}

void ScrollRectDragListener::RemoveOnEndDragListener(const engine::ScriptFunction& fn) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->SameFunction(fn)) {
      // Erasing invalidates the iterator, so the loop must end here.
      listeners_.erase(it);
      return;
    }
  }
}

void ScrollRectDragListener::OnBeginDrag(engine::PointerEventData& data) {
  ScrollRect::OnBeginDrag(data);
  pressX_ = data.pressPosition.x;
}

void ScrollRectDragListener::OnEndDrag(engine::PointerEventData& data) {
  ScrollRect::OnEndDrag(data);
  // Pressed at x 300 and released at 120 gives true; equal positions give false.
  flag_ = std::fabs(data.position.x) < std::fabs(pressX_);
  // A listener may add or remove listeners; this end of drag calls the ones there were.
  const std::vector<engine::ScriptFunction> snapshot = listeners_;
  for (const engine::ScriptFunction& fn : snapshot) fn.Call({engine::Value(flag_)});
}
