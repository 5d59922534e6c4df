#pragma once

#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/math/animation_curve.h"

// The prize wheel: turns its object about z to a chosen segment, easing by a curve. Angles are
// degrees of the object's local z rotation; segments count from 1.
//
// - StartSpin(stopPart) is Spin(wheelTotalPart, 0, stopPart).
// - Spin(totalCount, currentPos, stopPart): totalPart = totalCount; a = 90 - stopPart x
//   (360 / totalCount) brought into 0..360; the spin turns through A = -(360 - a + 360 x
//   speedMultiplier) degrees from the start angle s, over `time` seconds: each frame the angle
//   is s + (A - s) x slowDownCurve(t / time), negated when Clockwise is false; at the end it is
//   s + (A - s) (negated likewise), completeStopHandler runs and the wheel stops rotating.
//   `currentPos` is not used. A spin started while one runs runs alongside it.
// - cursorTickHandler, when set, runs each time the segment under the pointer (of the angle
//   minus 4) changes, with the distance in degrees between this frame's angle and the last
//   one (both brought into 0..360).
// Segment of an angle x: floor((90 - x, brought into 0..360) / (360 / totalPart)) + 1.
// "Brought into 0..360": 360 is subtracted while above 360 and added while below 0.
// The curve starts as the straight line from (0, 0) to (1, 1). A segment count of 0 or less is
// logged and starts nothing.
class WheelRotator : public engine::Component {
 public:
  std::function<void()> completeStopHandler;
  std::function<void(float)> cursorTickHandler;
  float speedMultiplier = 0.0f;
  engine::AnimationCurve slowDownCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  float time = 1.0f;
  bool Clockwise = true;
  int wheelTotalPart = 8;
  int wheelStartPart = 0;
  int wheelStopPart = 0;
  bool isRotating = false;
  int totalPart = 0;

  bool IsRotating() const { return isRotating; }

  void Spin(int totalCount, int currentPos, int stopPart);
  void StartSpin(int stopPart);

  // The angle x brought into 0..360 as described above.
  static float Wrap360(float x);
  // The segment an angle falls in, for the current totalPart.
  int SegmentOf(float angle) const;

  // The curve as numbers, four per key (time, value, in slope, out slope).
  std::vector<float> slowDownCurveKeys() const { return slowDownCurve.ToNumbers(); }
  void SetSlowDownCurveKeys(std::vector<float> keys) {
    slowDownCurve = engine::AnimationCurve::FromNumbers(keys);
  }

 private:
  engine::Routine Rotate(float duration, float total);
  void SetAngle(float angle);
};
