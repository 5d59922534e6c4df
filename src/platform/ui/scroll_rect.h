#pragma once

#include "platform/core/component.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/ui/event.h"
#include "platform/ui/listener_error_reporter.h"
#include "platform/ui/rect_transform.h"

namespace engine {

// A view onto content larger than itself (a prize list), moved by dragging.
//
// The view is the `view` RectTransform, or the scroll rect's own one when `view` is null. All
// positions are worked out in the view's local space, from the content's world corners.
//
// normalizedPosition is derived from where the content is: x 0 shows the content's left edge at
// the view's left edge and 1 its right edge at the view's right edge; y 0 shows the bottom, 1 the
// top. An axis along which the content is not larger than the view reads 0 and cannot be
// scrolled. Setting the position (clamped into 0..1) moves the content; without content or view
// nothing happens. onValueChanged is raised with the new position when a set or a drag really
// changes it.
//
// Dragging: the input layer (or a test) calls BeginDrag, Drag for each pointer move and EndDrag,
// with screen points; each raises its event with the point. The content follows the pointer's
// movement since BeginDrag along the enabled axes (horizontal, vertical), converted to the
// view's local units through its canvas (raw screen pixels when the view is on no canvas). With
// `clamped` the content cannot be dragged past its edges (and not at all along an axis where it
// fits in the view); without it, it moves freely and normalizedPosition may leave 0..1. Drag and
// EndDrag without a BeginDrag, and drags of an inactive or disabled scroll rect, are ignored.
class ScrollRect : public Component {
 public:
  Event<Vector2> onValueChanged{ListenerErrorReporter(*this, "onValueChanged")};
  Event<Vector2> onBeginDrag{ListenerErrorReporter(*this, "onBeginDrag")};
  Event<Vector2> onDrag{ListenerErrorReporter(*this, "onDrag")};
  Event<Vector2> onEndDrag{ListenerErrorReporter(*this, "onEndDrag")};

  RectTransform* content = nullptr;
  RectTransform* view = nullptr;
  bool horizontal = true;
  bool vertical = true;
  bool clamped = true;

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  void SetHorizontalNormalizedPosition(float x);
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void SetVerticalNormalizedPosition(float y);

  void BeginDrag(Vector2 screen);
  void Drag(Vector2 screen);
  void EndDrag(Vector2 screen);
  bool dragging() const { return dragging_; }

  void OnDisable() override;

 private:
  RectTransform* ViewRect() const;
  // The view's rect and the content's bounds, both in the view's local space.
  bool Layout(Rect& viewRect, Rect& contentBounds) const;
  // Moves the content by `delta` view units.
  void MoveContent(Vector2 delta);
  Vector2 PointerInView(Vector2 screen) const;
  void NotifyIfMoved(Vector2 before);

  bool dragging_ = false;
  Vector2 pointerStart_;
  Vector2 contentStart_;
};

}  // namespace engine
