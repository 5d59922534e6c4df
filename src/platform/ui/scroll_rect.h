#pragma once

#include "platform/core/component.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/ui/event.h"
#include "platform/ui/listener_error_reporter.h"
#include "platform/ui/pointer_handlers.h"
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
//
// Edges: with `clamped` (the default) the content stops at its edges. Without it and with
// `elastic`, the content can be pulled past an edge, resisting more the farther it goes (never
// more than a view's length), and after release it springs back in about `elasticity` seconds;
// without both it moves freely.
//
// Through the UI event system the scroll rect takes drags of the left button or a finger
// (begin, drag and end, from the drag threshold on) and the mouse wheel. After a drag, with
// `inertia`, the content keeps the speed it had and slows down, keeping decelerationRate of its
// speed per second, until it stops (below 1 unit per second) or meets an edge; a new press
// stops it. The wheel moves the content scrollSensitivity view units per notch (up shows what
// is above; a list that only scrolls sideways takes the wheel sideways), within the edges.
// Inertia and the spring back run in the late update on the unscaled frame time.
class ScrollRect : public Component,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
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
  bool elastic = false;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 20.0f;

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
  // View units per second of the content's own motion (inertia, spring back, drag speed).
  Vector2 velocity() const { return velocity_; }
  void StopMovement() { velocity_ = Vector2::zero(); }

  void OnInitializePotentialDrag(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  RectTransform* ViewRect() const;
  // The view's rect and the content's bounds, both in the view's local space.
  bool Layout(Rect& viewRect, Rect& contentBounds) const;
  // Moves the content by `delta` view units.
  void MoveContent(Vector2 delta);
  Vector2 PointerInView(Vector2 screen) const;
  void NotifyIfMoved(Vector2 before);
  // How far the content's lower-left corner `contentMin` must move to be back within its
  // edges, per axis (zero inside them).
  Vector2 OffsetToBounds(const Rect& viewRect, const Rect& bounds, Vector2 contentMin) const;

  bool dragging_ = false;
  Vector2 pointerStart_;
  Vector2 contentStart_;
  Vector2 velocity_;
  Vector2 previousContent_;
  bool havePrevious_ = false;
  // Where the content rests along an axis on which it fits in the view: where it was when the
  // drag began, so an elastic pull springs back there.
  Vector2 fitRest_;
  bool haveFitRest_ = false;
};

}  // namespace engine
