/*
 * Scrolls a content rectangle behind a view, either by normalized position or by dragging. Layout
 * expresses both rectangles in the view's local space, the positions are worked out there, and
 * MoveContent turns the difference into a world movement. BeginDrag records where pointer and
 * content started, Drag places the content relative to that record, and EndDrag or OnDisable
 * closes the gesture. The scroll position is not stored but derived from the layout, so
 * NotifyIfMoved compares it before and after a move.
 */
#include "platform/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/scene_object.h"

namespace engine {
namespace {

// Content at most this much larger than the view does not scroll; also the smallest change of
// normalizedPosition that counts, so that rounding does not raise events.
constexpr float kEpsilon = 1e-4f;

// Gives 0 when the minimum edges meet and 1 when the maximum edges meet. A view from -50, 100
// wide, over content from -100, 300 wide, gives 50 / 200 = 0.25. Content that fits reports 0.
float Normalized(float viewMin, float viewSize, float contentMin, float contentSize) {
  const float range = contentSize - viewSize;
  return range > kEpsilon ? (viewMin - contentMin) / range : 0.0f;
}

}  // namespace

RectTransform* ScrollRect::ViewRect() const {
  return view != nullptr ? view : sceneObject().GetComponent<RectTransform>();
}

bool ScrollRect::Layout(Rect& viewRect, Rect& contentBounds) const {
  const RectTransform* v = ViewRect();
  if (content == nullptr || v == nullptr) return false;
  viewRect = v->rect();
  const Transform& vt = v->transform();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Vector2 lo{kInf, kInf};
  Vector2 hi{-kInf, -kInf};
  // All four corners are needed because content may be rotated relative to the view; the result is
  // the axis-aligned box around them.
  for (const Vector3& corner : content->GetWorldCorners()) {
    const Vector3 p = vt.InverseTransformPoint(corner);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  contentBounds = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  return true;
}

// `delta` is in the view's local space. Callers must have had Layout succeed first, as neither the
// view nor the content is checked here.
void ScrollRect::MoveContent(Vector2 delta) {
  const Transform& vt = ViewRect()->transform();
  // Subtracting the transformed origin cancels the view's position, leaving only its rotation and
  // scale applied to the delta.
  const Vector3 worldDelta =
      vt.TransformPoint({delta.x, delta.y, 0.0f}) - vt.TransformPoint(Vector3::zero());
  Transform& ct = content->transform();
  ct.SetPosition(ct.position() + worldDelta);
}

Vector2 ScrollRect::normalizedPosition() const {
  Rect viewRect, bounds;
  if (!Layout(viewRect, bounds)) return Vector2::zero();
  return {Normalized(viewRect.x, viewRect.width, bounds.x, bounds.width),
          Normalized(viewRect.y, viewRect.height, bounds.y, bounds.height)};
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  Rect viewRect, bounds;
  if (!Layout(viewRect, bounds)) return;
  auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  const Vector2 before = normalizedPosition();
  Vector2 delta;
  const float rangeX = bounds.width - viewRect.width;
  const float rangeY = bounds.height - viewRect.height;
  // The inverse of Normalized: for a view from -50 and a range of 200, position 0.25 puts the
  // content's minimum at -50 - 50 = -100.
  if (rangeX > kEpsilon) delta.x = viewRect.x - clamp01(position.x) * rangeX - bounds.x;
  if (rangeY > kEpsilon) delta.y = viewRect.y - clamp01(position.y) * rangeY - bounds.y;
  MoveContent(delta);
  NotifyIfMoved(before);
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) {
  // Passing the other axis's current value back keeps that axis in place, provided it is within
  // 0..1.
  SetNormalizedPosition({x, normalizedPosition().y});
}

void ScrollRect::SetVerticalNormalizedPosition(float y) {
  SetNormalizedPosition({normalizedPosition().x, y});
}

Vector2 ScrollRect::PointerInView(Vector2 screen) const {
  Vector2 local = screen;
  if (const RectTransform* v = ViewRect()) v->ScreenPointToLocalPoint(screen, local);
  return local;
}

void ScrollRect::NotifyIfMoved(Vector2 before) {
  const Vector2 after = normalizedPosition();
  if (std::fabs(after.x - before.x) > kEpsilon || std::fabs(after.y - before.y) > kEpsilon) {
    onValueChanged.Invoke(after);
  }
}

void ScrollRect::BeginDrag(Vector2 screen) {
  if (!isActiveAndEnabled()) return;
  Rect viewRect, bounds;
  dragging_ = true;
  pointerStart_ = PointerInView(screen);
  // Kept in view space like the pointer, so the two can be added during the drag.
  contentStart_ = Layout(viewRect, bounds) ? bounds.position() : Vector2::zero();
  onBeginDrag.Invoke(screen);
}

void ScrollRect::Drag(Vector2 screen) {
  if (!dragging_ || !isActiveAndEnabled()) return;
  Rect viewRect, bounds;
  if (Layout(viewRect, bounds)) {
    const Vector2 before = normalizedPosition();
    // Measured from the start of the drag rather than the last call, so movement past a clamped
    // edge does not build up an offset.
    const Vector2 moved = PointerInView(screen) - pointerStart_;
    Vector2 target = bounds.position();
    auto follow = [&](bool enabled, float start, float offset, float viewMin, float viewSize,
                      float contentSize, float& out) {
      if (!enabled) return;
      out = start + offset;
      if (!clamped) return;
      const float range = contentSize - viewSize;
      if (range <= kEpsilon) {
        // Content that fits is held at its starting place on this axis.
        out = start;
      } else {
        // For a view from -50 and a range of 200 the minimum may lie in -250..-50, so a start of
        // -100 dragged by 80 stops at -50.
        out = std::clamp(out, viewMin - range, viewMin);
      }
    };
    follow(horizontal, contentStart_.x, moved.x, viewRect.x, viewRect.width, bounds.width,
           target.x);
    follow(vertical, contentStart_.y, moved.y, viewRect.y, viewRect.height, bounds.height,
           target.y);
    MoveContent(target - bounds.position());
    onDrag.Invoke(screen);
    // Compared after onDrag has run, so a move made by its listeners is included in the same
    // notification.
    NotifyIfMoved(before);
  } else {
    onDrag.Invoke(screen);
  }
}

void ScrollRect::EndDrag(Vector2 screen) {
  if (!dragging_) return;
  // Cleared before the event, so a listener that calls Drag or EndDrag has no effect.
  dragging_ = false;
  onEndDrag.Invoke(screen);
}

void ScrollRect::OnDisable() {
  // Drops the gesture without raising onEndDrag; later Drag and EndDrag calls are ignored until
  // another BeginDrag.
  dragging_ = false;
}

}  // namespace engine
