#pragma once

#include <vector>

#include "platform/script/script_function.h"
#include "platform/ui/scroll_rect.h"

// A scroll rect that also tells scripts which way a drag went: at the end of a drag, after the
// scroll rect's own handling, every function added with AddOnEndDragListener is called, in the
// order added, with true when the drag was released nearer the screen's left edge than where it
// was pressed (|release x| < |press x|), false otherwise. A function that fails is logged with
// its traceback and the others are still called.
class ScrollRectDragListener : public engine::ScrollRect {
 public:
  void AddOnEndDragListener(engine::ScriptFunction fn);
  // Removes the first registration of that function; nothing when it is not registered.
  void RemoveOnEndDragListener(const engine::ScriptFunction& fn);

  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  // The last drag's direction flag and the screen x where it was pressed.
  bool lastDragFlag() const { return flag_; }
  float pressX() const { return pressX_; }
  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  std::vector<engine::ScriptFunction> listeners_;
  bool flag_ = false;
  float pressX_ = 0.0f;
};
