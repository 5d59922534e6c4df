#pragma once

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/script/script_function.h"
#include "platform/ui/event.h"
#include "platform/ui/pointer_handlers.h"
#include "platform/ui/scroll_rect.h"

// Hands a scroll view's events to scripts: every change of the scroll position, and the begin
// and end of every drag, call the matching script callback with the negated horizontal
// anchored position of the scroll rect's content (how far the list has scrolled to the left).
// An event without its callback logs an error naming the missing callback. The scroll rect is
// the one on the same object, taken when the component wakes; when the component is destroyed
// the callbacks are dropped and every value-change listener of the scroll rect is removed.
class InfiniteScroller : public engine::Component,
                         public engine::BeginDragHandler,
                         public engine::EndDragHandler {
 public:
  // In this order: value changed, drag ended, drag begun. Nil leaves that callback unset.
  void RegCallback(engine::ScriptFunction change, engine::ScriptFunction endDrag,
                   engine::ScriptFunction beginDrag);
  void UnRegCallback();
  engine::ScrollRect* GetScrollRect() const { return scroll_.get(); }

  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  void Awake() override;
  void OnDestroy() override;

 private:
  void OnValueChanged();
  // Calls `fn` with the content's position, or logs `missing` when it is not set.
  void Report(const engine::ScriptFunction& fn, const char* missing);

  engine::ObjectRef<engine::ScrollRect> scroll_;
  engine::ScriptFunction callbackChange_;
  engine::ScriptFunction callbackEndDrag_;
  engine::ScriptFunction callbackBeginDrag_;
};
