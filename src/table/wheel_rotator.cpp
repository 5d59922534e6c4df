/*
 * Turns a wheel to a requested stop with a per-frame coroutine. StartSpin and Spin work out the
 * final angle and start Rotate, which eases towards it, reports segment changes and calls the
 * completion handler. Spin has to set totalPart before that, because SegmentOf divides the circle
 * by it.
 */
#include "table/wheel_rotator.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/transform.h"

#define ENGINE_LOG_DOMAIN "table"

// Both ends of 0..360 can come back: 725 gives 5, 720 gives 360 and -30 gives 330. Infinity and
// NaN are returned unchanged.
float WheelRotator::Wrap360(float x) {
  if (!std::isfinite(x)) return x;
  if (x > 360.0f) {
    x = std::fmod(x, 360.0f);
    if (x == 0.0f) x = 360.0f;  // a multiple of 360 above it stops at 360
  } else if (x < 0.0f) {
    x = std::fmod(x, 360.0f);
    if (x < 0.0f) x += 360.0f;
  }
  return x;
}

int WheelRotator::SegmentOf(float angle) const {
  // totalPart starts at 0, so this avoids a division by zero. With 8 parts, angle 0 gives d = 90
  // and 90 / 45 + 1 = segment 3.
  if (totalPart <= 0) return 0;
  const float d = Wrap360(90.0f - angle);
  return static_cast<int>(std::floor(d / (360.0f / static_cast<float>(totalPart)) + 1.0f));
}

void WheelRotator::StartSpin(int stopPart) {
  Spin(wheelTotalPart, 0, stopPart);
}

void WheelRotator::Spin(int totalCount, int /*currentPos*/, int stopPart) {
  if (totalCount <= 0) {
    ENGINE_LOG_ERROR(engine().log(), "WheelRotator.Spin: {} segments, no spin", totalCount);
    return;
  }
  totalPart = totalCount;
  // With 8 segments, stopPart 3 and speedMultiplier 2, a is 90 - 135 = -45, wrapped to 315, and
  // total is -(45 + 720) = -765, the same heading as 315.
  const float a =
      Wrap360(90.0f - static_cast<float>(stopPart) * (360.0f / static_cast<float>(totalCount)));
  const float total = -(360.0f - a + 360.0f * speedMultiplier);
  isRotating = true;
  StartRoutine(Rotate(time, total));
}

void WheelRotator::SetAngle(float angle) {
  transform().SetLocalEulerAngles({0.0f, 0.0f, angle});
}

engine::Routine WheelRotator::Rotate(float duration, float total) {
  const float start = transform().localEulerAngles().z;
  // total is a final angle, not a distance: from a start of 100 to a total of -765 the wheel moves
  // by -865.
  const float move = total - start;
  int lastSegment = SegmentOf(start);
  float lastAngle = Wrap360(start);
  float t = 0.0f;
  while (t < duration) {
    const float k = slowDownCurve.Evaluate(t / duration);
    float angle = start + move * k;
    if (!Clockwise) angle = -angle;
    SetAngle(angle);
    t += static_cast<float>(engine().time().deltaTime());
    const float wrapped = Wrap360(angle);
    if (cursorTickHandler) {
      const int segment = SegmentOf(angle - 4.0f);
      if (segment != lastSegment) {
        lastSegment = segment;
        // A copy: the handler may replace itself.
        const std::function<void(float)> tick = cursorTickHandler;
        tick(std::fabs(wrapped - lastAngle));
      }
    }
    // Updated on each frame and not just on ticks, so the handler is given a single frame's step.
    lastAngle = wrapped;
    co_await engine::NextFrame{};
  }
  // The loop ends once t reaches duration, without having drawn the end position, so it is set
  // here. A duration of 0 skips the loop and jumps straight to it.
  SetAngle(Clockwise ? start + move : -(start + move));
  if (completeStopHandler) {
    const std::function<void()> done = completeStopHandler;
    done();
  }
  isRotating = false;
}
