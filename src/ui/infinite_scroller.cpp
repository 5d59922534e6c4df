/*
 * Relays three scroll events to script functions through one shared path. Awake subscribes to the
 * scroll rect's value changes, while drag events arrive through the handler interfaces; all three
 * end in Report, which works out the position and makes the call. Each registration replaces all
 * three callbacks together.
 */
#include "ui/infinite_scroller.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/rect_transform.h"

#define ENGINE_LOG_DOMAIN "ui"

void InfiniteScroller::Awake() {
  scroll_ = sceneObject().GetComponent<engine::ScrollRect>();
  if (engine::ScrollRect* scroll = scroll_.get()) {
    // The listener captures this, so it must not outlive the component; OnDestroy removes it.
    scroll->onValueChanged.AddListener([this](engine::Vector2) { OnValueChanged(); });
  }
}

void InfiniteScroller::OnDestroy() {
  UnRegCallback();
  if (engine::ScrollRect* scroll = scroll_.get()) scroll->onValueChanged.RemoveAllListeners();
}

void InfiniteScroller::RegCallback(engine::ScriptFunction change, engine::ScriptFunction endDrag,
                                   engine::ScriptFunction beginDrag) {
  callbackChange_ = std::move(change);
  callbackEndDrag_ = std::move(endDrag);
  callbackBeginDrag_ = std::move(beginDrag);
}

void InfiniteScroller::UnRegCallback() {
  callbackChange_ = {};
  callbackEndDrag_ = {};
  callbackBeginDrag_ = {};
}

void InfiniteScroller::Report(const engine::ScriptFunction& fn, const char* missing) {
  if (!fn) {
    ENGINE_LOG_ERROR(engine().log(), "{}", missing);
    return;
  }
  // Stays 0 when there is no scroll rect or content, and the script is still called. Content at
  // -250 reports 250.
  float x = 0.0f;
  if (const engine::ScrollRect* scroll = scroll_.get(); scroll && scroll->content) {
    x = 0.0f - scroll->content->anchoredPosition().x;  // not -0 for a list at its start
  }
  fn.Call({engine::Value(x)});
}

void InfiniteScroller::OnValueChanged() {
  Report(callbackChange_, "InfiniteScroll.callbackChange 回调方法为空");
}

void InfiniteScroller::OnBeginDrag(engine::PointerEventData& /*data*/) {
  Report(callbackBeginDrag_, "InfiniteScroll.callbackBeginDrag 回调方法为空");
}

void InfiniteScroller::OnEndDrag(engine::PointerEventData& /*data*/) {
  Report(callbackEndDrag_, "InfiniteScroll.callbackEndDrag 回调方法为空");
}
