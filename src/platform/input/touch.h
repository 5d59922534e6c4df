#pragma once

#include "platform/math/vector2.h"

namespace engine {

// Where a finger is in its life on the screen, as seen in one frame.
enum class TouchPhase {
  Began,       // put down this frame
  Moved,       // moved this frame
  Stationary,  // down, and did not move this frame
  Ended,       // lifted this frame (reported for this one frame)
  Canceled,    // the system took the touch away (reported for this one frame)
};

// One finger on the screen in the current frame.
struct Touch {
  // Stable for as long as the finger stays down; ids of lifted fingers may come back.
  int fingerId = 0;
  // Screen pixels from the bottom-left corner.
  Vector2 position;
  // The move since the previous frame.
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

}  // namespace engine
