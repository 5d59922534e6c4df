#pragma once

#include "platform/ui/event.h"
#include "platform/ui/interactive_widget.h"
#include "platform/ui/listener_error_reporter.h"
#include "platform/ui/rect_transform.h"

namespace engine {

// A value picked between two bounds (volume, bet size).
//
// The value is always within the bounds (taken in either order) and a whole number when
// wholeNumbers is set: it is rounded, then clamped. Setting it raises onValueChanged once with
// the new value, and only when the stored value really changes. Changing the bounds or
// wholeNumbers re-applies the rules to the current value, which notifies in the same way.
// Scene files should list the bounds before the value: a value outside the default bounds 0..1
// is clamped when it is set. NaN values and bounds that are not finite are refused with a
// warning.
//
// With the pointer: pressing the slider's rectangle with the left button or a finger puts the
// value where the pointer is along `direction`, and dragging keeps it under the pointer (past
// the ends it stays at the bound). The rectangle is the slider's own RectTransform.
//
// Showing the value: the fill (fillRect) covers the part of the slider from the edge `direction`
// starts at to the value: a fill whose object has a Filled Image gets the normalized value as its
// fill amount (its fill method and origin say which way it fills), any other fill is stretched by
// its anchors (left to right: anchorMin (0, 0), anchorMax (value, 1); right to left: anchorMin
// (1 - value, 0), anchorMax (1, 1); likewise along y for the vertical directions). The handle
// (handleRect) is anchored at the value along the direction's axis. UpdateVisuals applies this;
// the slider calls it whenever the value changes and drawing calls it every frame.
class Slider : public InteractiveWidget, public DragHandler, public InitializePotentialDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  Direction direction = Direction::LeftToRight;

  Event<float> onValueChanged{ListenerErrorReporter(*this, "onValueChanged")};
  RectTransform* fillRect = nullptr;
  RectTransform* handleRect = nullptr;

  float minValue() const { return min_; }
  void SetMinValue(float min);
  float maxValue() const { return max_; }
  void SetMaxValue(float max);
  bool wholeNumbers() const { return whole_; }
  void SetWholeNumbers(bool whole);

  float value() const { return value_; }
  void SetValue(float value);
  // Sets the value by the same rules without raising onValueChanged.
  void SetValueWithoutNotify(float value);

  // The value's place between minValue (0) and maxValue (1); 0 when the bounds are equal.
  float normalizedValue() const;
  // Clamped into 0..1, then set like SetValue.
  void SetNormalizedValue(float normalized);

  void UpdateVisuals();

  void OnPointerDown(PointerEventData& data) override;
  void OnInitializePotentialDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;

 private:
  float Constrain(float value) const;
  void Apply(float value, bool notify);
  bool RefuseNonFinite(float v, const char* what) const;
  void FollowPointer(const PointerEventData& data);

  float min_ = 0.0f;
  float max_ = 1.0f;
  bool whole_ = false;
  float value_ = 0.0f;
};

}  // namespace engine
