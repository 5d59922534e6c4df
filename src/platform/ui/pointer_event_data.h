#pragma once

#include "platform/math/vector2.h"

namespace engine {

class SceneObject;

// What the UI event system tells a handler about one pointer event.
//
// pointerId: -1, -2 and -3 are the mouse's left, right and middle buttons; 0 and up are touch
// finger ids. button: 0 left (and every touch), 1 right, 2 middle. Positions are screen pixels
// from the bottom-left. delta is the move since the previous event of this pointer.
// pressPosition is where the current press went down. The objects are those of the current
// press: the one that took the down event (or would take the click) and the one that takes
// the drag; they stay null while the pointer is not pressed. A handler sets `used` to tell
// the widgets behind it that the event is taken. A drag target may clear useDragThreshold when
// it gets the potential-drag event, to follow the pointer from the first pixel (a slider).
struct PointerEventData {
  int pointerId = -1;
  int button = 0;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  Vector2 scrollDelta;
  int clickCount = 0;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  SceneObject* pointerEnter = nullptr;
  SceneObject* pointerPress = nullptr;
  SceneObject* pointerDrag = nullptr;
  bool used = false;
};

}  // namespace engine
