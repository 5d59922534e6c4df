/*
 * Scrolls a content rectangle inside a view rectangle by drag, wheel, normalized position and
 * per-frame inertia. Positions are worked out in the view's local space: Layout measures the
 * content there, OffsetToBounds says how far a position is out of range, and MoveContent applies
 * the difference through world space. BeginDrag stores the start that Drag measures from, and
 * while the drag lasts LateUpdate only samples its speed; afterwards it coasts or springs the
 * content back. Code that moves the content takes normalizedPosition first and hands it to
 * NotifyIfMoved, which raises onValueChanged.
 */
#include "platform/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace engine {
namespace {

// Content at most this much larger than the view does not scroll; also the smallest change of
// normalizedPosition that counts, so that rounding does not raise events.
constexpr float kEpsilon = 1e-4f;

// How far a pull of `overStretch` past an edge shows: it grows ever slower and stays below
// the view's length.
float RubberDelta(float overStretch, float viewSize) {
  if (!(viewSize > 0.0f)) return 0.0f;
  // With a view of 200 and a pull of 100, the inner sum is 100 * 0.55 / 200 + 1 = 1.275, so about
  // 43 shows.
  const float magnitude =
      (1.0f - 1.0f / (std::fabs(overStretch) * 0.55f / viewSize + 1.0f)) * viewSize;
  return overStretch < 0.0f ? -magnitude : magnitude;
}

// Critically damped approach of `current` to `target` in about `smoothTime` seconds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  // Approximates e to the power -x and stays between 0 and 1 for a positive dt, so a long frame
  // cannot make the step diverge.
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * exp;
  float out = target + (change + temp) * exp;
  // No overshoot past the target.
  if ((target - current > 0.0f) == (out > target)) {
    out = target;
    velocity = dt > 0.0f ? (out - target) / dt : 0.0f;
  }
  return out;
}

// A view of 100 at 0 over content of 300 starting at -50 gives 50 / 200 = 0.25. Content that fits
// reads 0, which also avoids dividing by zero.
float Normalized(float viewMin, float viewSize, float contentMin, float contentSize) {
  const float range = contentSize - viewSize;
  return range > kEpsilon ? (viewMin - contentMin) / range : 0.0f;
}

}  // namespace

RectTransform* ScrollRect::ViewRect() const {
  return view != nullptr ? view : sceneObject().GetComponent<RectTransform>();
}

// Measures the content in the view's local space. Going through world corners takes in rotation
// and scale, so the result is the axis-aligned box around all four. False, with both outputs
// untouched, when there is no content or no view.
bool ScrollRect::Layout(Rect& viewRect, Rect& contentBounds) const {
  const RectTransform* v = ViewRect();
  if (content == nullptr || v == nullptr) return false;
  viewRect = v->rect();
  const Transform& vt = v->transform();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Vector2 lo{kInf, kInf};
  Vector2 hi{-kInf, -kInf};
  for (const Vector3& corner : content->GetWorldCorners()) {
    const Vector3 p = vt.InverseTransformPoint(corner);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  contentBounds = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  return true;
}

// Takes a delta in view space; subtracting the transformed origin drops the view's own position
// from it. View and content are not checked here, so Layout must have succeeded first.
void ScrollRect::MoveContent(Vector2 delta) {
  const Transform& vt = ViewRect()->transform();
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
  // Solves Normalized for the content's new edge: with a view of 100 at 0, content of 300 at -50
  // and a position of 0.5, the edge belongs at -100 and delta.x is -50. An axis that fits keeps a
  // zero delta.
  if (rangeX > kEpsilon) delta.x = viewRect.x - clamp01(position.x) * rangeX - bounds.x;
  if (rangeY > kEpsilon) delta.y = viewRect.y - clamp01(position.y) * rangeY - bounds.y;
  MoveContent(delta);
  NotifyIfMoved(before);
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) {
  SetNormalizedPosition({x, normalizedPosition().y});
}

void ScrollRect::SetVerticalNormalizedPosition(float y) {
  SetNormalizedPosition({normalizedPosition().x, y});
}

Vector2 ScrollRect::PointerInView(Vector2 screen) const {
  // The conversion leaves local untouched on failure, so without a view or a canvas the raw screen
  // point is used.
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

// The correction that brings contentMin back into range, zero when it is inside. With a view of
// 100 at 0 and content of 300, the range is -200 to 0: -250 gives 50 and 30 gives -30. Content
// that fits is drawn back to where the last BeginDrag found it; before the first drag it gets no
// correction.
Vector2 ScrollRect::OffsetToBounds(const Rect& viewRect, const Rect& bounds,
                                   Vector2 contentMin) const {
  auto axis = [](float viewMin, float viewSize, float contentSize, float rest, bool haveRest,
                 float at) {
    const float range = contentSize - viewSize;
    float lo = viewMin - range;
    float hi = viewMin;
    if (range <= kEpsilon) {
      if (!haveRest) return 0.0f;
      lo = hi = rest;
    }
    if (at < lo) return lo - at;
    if (at > hi) return hi - at;
    return 0.0f;
  };
  return {axis(viewRect.x, viewRect.width, bounds.width, fitRest_.x, haveFitRest_, contentMin.x),
          axis(viewRect.y, viewRect.height, bounds.height, fitRest_.y, haveFitRest_, contentMin.y)};
}

void ScrollRect::BeginDrag(Vector2 screen) {
  if (!isActiveAndEnabled()) return;
  Rect viewRect, bounds;
  dragging_ = true;
  velocity_ = Vector2::zero();
  pointerStart_ = PointerInView(screen);
  contentStart_ = Layout(viewRect, bounds) ? bounds.position() : Vector2::zero();
  fitRest_ = contentStart_;
  haveFitRest_ = true;
  previousContent_ = contentStart_;
  havePrevious_ = true;
  onBeginDrag.Invoke(screen);
}

void ScrollRect::Drag(Vector2 screen) {
  if (!dragging_ || !isActiveAndEnabled()) return;
  Rect viewRect, bounds;
  if (Layout(viewRect, bounds)) {
    const Vector2 before = normalizedPosition();
    const Vector2 moved = PointerInView(screen) - pointerStart_;
    Vector2 target = bounds.position();
    // Measured from the drag's start and not from the last event, so the rubber effect does not
    // build up and the content follows the pointer back.
    if (horizontal) target.x = contentStart_.x + moved.x;
    if (vertical) target.y = contentStart_.y + moved.y;
    if (clamped || elastic) {
      const Vector2 offset = OffsetToBounds(viewRect, bounds, target);
      if (clamped) {
        target = target + offset;
      } else {
        // Pulled past an edge: show only part of the pull.
        if (offset.x != 0.0f) target.x += offset.x + RubberDelta(-offset.x, viewRect.width);
        if (offset.y != 0.0f) target.y += offset.y + RubberDelta(-offset.y, viewRect.height);
      }
    }
    MoveContent(target - bounds.position());
    onDrag.Invoke(screen);
    NotifyIfMoved(before);
  } else {
    onDrag.Invoke(screen);
  }
}

void ScrollRect::EndDrag(Vector2 screen) {
  if (!dragging_) return;
  // velocity_ is left as it is for LateUpdate to carry on with.
  dragging_ = false;
  onEndDrag.Invoke(screen);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& /*data*/) {
  velocity_ = Vector2::zero();
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  // Only button 0 drags; OnDrag and OnEndDrag test the same, so another button cannot move or end
  // the drag.
  if (data.button != 0) return;
  // From where the press went down, so the content stays under the pointer and the drag
  // threshold's pixels are not lost.
  BeginDrag(data.pressPosition);
}

void ScrollRect::OnDrag(PointerEventData& data) {
  if (data.button != 0) return;
  Drag(data.position);
}

void ScrollRect::OnEndDrag(PointerEventData& data) {
  if (data.button != 0) return;
  EndDrag(data.position);
}

void ScrollRect::OnScroll(PointerEventData& data) {
  if (!isActiveAndEnabled()) return;
  Rect viewRect, bounds;
  if (!Layout(viewRect, bounds)) return;
  Vector2 delta = data.scrollDelta;
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  // Wheel up shows what is above: the content goes down.
  delta.y = -delta.y;
  // With one axis enabled, the larger wheel component drives it: a sideways 3 with a vertical 1
  // scrolls vertically by 3.
  if (vertical && !horizontal) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0.0f;
  }
  if (horizontal && !vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0.0f;
  }
  const float sensitivity = std::isfinite(scrollSensitivity) ? scrollSensitivity : 0.0f;
  Vector2 target = bounds.position() + delta * sensitivity;
  // The wheel stops hard at the edge even when elastic, without the partial pull Drag shows.
  if (clamped || elastic) target = target + OffsetToBounds(viewRect, bounds, target);
  const Vector2 before = normalizedPosition();
  MoveContent(target - bounds.position());
  NotifyIfMoved(before);
  data.used = true;
}

void ScrollRect::LateUpdate() {
  Rect viewRect, bounds;
  if (!Layout(viewRect, bounds)) return;
  const float dt = static_cast<float>(engine().time().unscaledDeltaTime());
  if (!(dt > 0.0f)) return;
  const Vector2 current = bounds.position();
  if (dragging_) {
    // The drag's speed, smoothed over a few frames, carries on as inertia after release.
    if (havePrevious_ && inertia) {
      const Vector2 speed = (current - previousContent_) * (1.0f / dt);
      // A frame of 0.02 s moves velocity_ a fifth of the way to the new speed; from 0.1 s on it is
      // replaced outright.
      const float k = std::min(1.0f, dt * 10.0f);
      velocity_ = velocity_ + (speed - velocity_) * k;
    }
    previousContent_ = current;
    havePrevious_ = true;
    return;
  }
  const Vector2 offset = OffsetToBounds(viewRect, bounds, current);
  Vector2 target = current;
  float* v[2] = {&velocity_.x, &velocity_.y};
  const float offsets[2] = {offset.x, offset.y};
  float* out[2] = {&target.x, &target.y};
  const bool enabledAxis[2] = {horizontal, vertical};
  for (int a = 0; a < 2; ++a) {
    if (!enabledAxis[a]) {
      *v[a] = 0.0f;
      continue;
    }
    if (elastic && !clamped && offsets[a] != 0.0f) {
      const float at = *out[a];
      *out[a] = SmoothDamp(at, at + offsets[a], *v[a], elasticity, dt);
      // Ends the spring once it is slow and near, since the approach alone only gets ever closer.
      if (std::fabs(*v[a]) < 1.0f && std::fabs(*out[a] - (at + offsets[a])) < 0.01f) {
        *out[a] = at + offsets[a];
        *v[a] = 0.0f;
      }
    } else if (inertia) {
      // Raising the rate to dt makes the decay independent of frame rate: at 0.25, two frames of
      // 0.5 s each halve the speed, the same as one frame of 1 s.
      const float rate = std::clamp(decelerationRate, 0.0f, 1.0f);
      *v[a] *= std::pow(rate, dt);
      if (std::fabs(*v[a]) < 1.0f) *v[a] = 0.0f;
      *out[a] += *v[a] * dt;
    } else {
      *v[a] = 0.0f;
    }
  }
  if (clamped) {
    // Coasting into an edge stops that axis, so no speed is left pushing against it on later
    // frames.
    const Vector2 back = OffsetToBounds(viewRect, bounds, target);
    if (back.x != 0.0f) velocity_.x = 0.0f;
    if (back.y != 0.0f) velocity_.y = 0.0f;
    target = target + back;
  }
  previousContent_ = target;
  havePrevious_ = true;
  if (target == current) return;
  const Vector2 before = normalizedPosition();
  MoveContent(target - current);
  NotifyIfMoved(before);
}

// Ends a drag without raising onEndDrag, and a later EndDrag then returns at once. fitRest_ is
// kept, so content that fits still has its resting place.
void ScrollRect::OnDisable() {
  dragging_ = false;
  velocity_ = Vector2::zero();
  havePrevious_ = false;
}

}  // namespace engine
