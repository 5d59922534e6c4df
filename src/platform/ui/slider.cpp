/*
 * Keeps a value within two bounds, shows it on a fill and a handle, and lets the pointer set it.
 * Setters and pointer moves meet in Apply, which constrains the value, stores it, refreshes the
 * visuals and only then tells listeners. Pointer input goes through SetNormalizedValue, so it
 * obeys the same rounding and bounds as a set from code.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace engine {

// Returns true when `v` is refused, so callers leave before they touch any state. Bounds refuse
// infinities as well as NaN; the value setters come here only for NaN.
bool Slider::RefuseNonFinite(float v, const char* what) const {
  if (std::isfinite(v)) return false;
  ENGINE_LOG_WARNING(engine().log(), "Slider on '{}': {} {} refused: not finite",
                     sceneObject().path(), what, v);
  return true;
}

// std::clamp is undefined when its low bound is above its high one, hence the min and max of the
// bounds. With whole numbers and bounds 0..10, 3.5 gives 4 and 12 gives 10.
float Slider::Constrain(float value) const {
  if (whole_) value = std::round(value);
  return std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

void Slider::Apply(float value, bool notify) {
  const float constrained = Constrain(value);
  // Compared after constraining: at 1 with bounds 0..1, setting 5 stores 1 again and raises
  // nothing.
  const bool changed = constrained != value_;
  value_ = constrained;
  // Also when only the bounds changed: the same value may sit elsewhere on the bar.
  UpdateVisuals();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
  const float t = std::clamp(normalizedValue(), 0.0f, 1.0f);
  const bool horizontalAxis =
      direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  // The value's place along the slider's axis, 0 at the left or bottom edge.
  const float at = reversed ? 1.0f - t : t;
  if (fillRect != nullptr && !fillRect->destroyed()) {
    Image* image = fillRect->sceneObject().GetComponent<Image>();
    if (image != nullptr && image->type == Image::Type::Filled) {
      image->SetFillAmount(t);
    } else {
      // From the edge the slider starts at to the value.
      Vector2 min{0.0f, 0.0f};
      Vector2 max{1.0f, 1.0f};
      float& start = horizontalAxis ? min.x : min.y;
      float& end = horizontalAxis ? max.x : max.y;
      (reversed ? start : end) = at;
      // The setters run only on a real difference, because drawing calls this method again for
      // sliders that have not moved.
      if (fillRect->anchorMin() != min) fillRect->SetAnchorMin(min);
      if (fillRect->anchorMax() != max) fillRect->SetAnchorMax(max);
    }
  }
  if (handleRect != nullptr && !handleRect->destroyed()) {
    // Only the direction's axis is overwritten; the handle keeps its own anchors across it. Right
    // to left at 0.25, both x anchors become 0.75.
    Vector2 min = handleRect->anchorMin();
    Vector2 max = handleRect->anchorMax();
    (horizontalAxis ? min.x : min.y) = at;
    (horizontalAxis ? max.x : max.y) = at;
    if (handleRect->anchorMin() != min) handleRect->SetAnchorMin(min);
    if (handleRect->anchorMax() != max) handleRect->SetAnchorMax(max);
  }
}

void Slider::SetMinValue(float min) {
  if (RefuseNonFinite(min, "minValue")) return;
  min_ = min;
  Apply(value_, true);
}

void Slider::SetMaxValue(float max) {
  if (RefuseNonFinite(max, "maxValue")) return;
  max_ = max;
  Apply(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
  whole_ = whole;
  Apply(value_, true);
}

void Slider::SetValue(float value) {
  // An infinity passes on purpose of the test and ends at a bound in Constrain.
  if (std::isnan(value) && RefuseNonFinite(value, "value")) return;
  Apply(value, true);
}

void Slider::SetValueWithoutNotify(float value) {
  if (std::isnan(value) && RefuseNonFinite(value, "value")) return;
  Apply(value, false);
}

float Slider::normalizedValue() const {
  // Also right for swapped bounds: from 10 to 0, a value of 7.5 gives -2.5 / -10 = 0.25.
  return max_ != min_ ? (value_ - min_) / (max_ - min_) : 0.0f;
}

void Slider::SetNormalizedValue(float normalized) {
  if (std::isnan(normalized) && RefuseNonFinite(normalized, "normalizedValue")) return;
  const float t = std::clamp(normalized, 0.0f, 1.0f);
  Apply(min_ + (max_ - min_) * t, true);
}

void Slider::FollowPointer(const PointerEventData& data) {
  if (data.button != 0 || !IsInteractable()) return;
  const RectTransform* rect = sceneObject().GetComponent<RectTransform>();
  Vector2 local;
  if (rect == nullptr || !rect->ScreenPointToLocalPoint(data.position, local)) return;
  const Rect r = rect->rect();
  const bool horizontalAxis =
      direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  const float size = horizontalAxis ? r.width : r.height;
  // Written as a negation so that a NaN size leaves here too, along with zero, which would divide
  // by zero.
  if (!(size > 0.0f)) return;
  // With the left edge at -50 and a width of 200, a local x of 0 gives 0.25, or 0.75 right to
  // left.
  float t = horizontalAxis ? (local.x - r.x) / size : (local.y - r.y) / size;
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1.0f - t;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& data) {
  InteractiveWidget::OnPointerDown(data);
  FollowPointer(data);
}

void Slider::OnInitializePotentialDrag(PointerEventData& data) {
  // The slider follows the pointer from the first pixel, not from the drag threshold on.
  data.useDragThreshold = false;
}

void Slider::OnDrag(PointerEventData& data) {
  FollowPointer(data);
}

}  // namespace engine
