#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/input/touch.h"
#include "platform/math/vector2.h"
#include "platform/render/ray.h"

namespace engine {

class Engine;

// Pointer and touch input of one engine, an engine service (engine.Service<Input>()).
//
// Input arrives as a queue of injected events (from the window layer, or from tests and
// headless runs through the Inject / Press / Touch calls) and is sampled once per frame at the
// start of the frame (FramePhase::Input). Everything the getters report is the state of the
// current frame, so an event injected during a frame shows in the next one:
// - buttons (0 primary, 1 secondary, 2 middle): "down" and "up" are true only in the frame in
//   which the press or release was sampled; both may be true in one frame when a press and its
//   release arrive between two frames. "Held" is true from the press's frame to the release.
// - the pointer position is the last position injected (screen pixels from the bottom-left).
// - touches carry finger ids and phases (see Touch); an ended or cancelled touch is reported
//   for the frame it ended in and is gone in the next.
// - with simulateMouseWithTouches (default on), the first finger down also drives the pointer
//   position and the primary button, so pointer code works on touch screens too.
// The button names "Fire1", "Fire2" and "Fire3" are the buttons 0, 1 and 2.
class Input {
 public:
  explicit Input(Engine& engine);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool simulateMouseWithTouches = true;

  bool GetMouseButtonDown(int button) const;
  bool GetMouseButton(int button) const;
  bool GetMouseButtonUp(int button) const;
  // False (and an error logged once) for an unknown button name.
  bool GetButtonDown(std::string_view name) const;
  bool GetButton(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  Vector2 mousePosition() const { return pointer_; }

  int touchCount() const { return static_cast<int>(touches_.size()); }
  // A touch of this frame by index (0 to touchCount() - 1); a default Touch out of range.
  Touch GetTouch(int index) const;
  const std::vector<Touch>& touches() const { return touches_; }
  // The touch of a finger in this frame, if that finger is reported.
  std::optional<Touch> FindTouch(int fingerId) const;

  // The ray of the main camera (Camera::main) through a screen point; nothing without a main
  // camera.
  std::optional<Ray> MainCameraRay(Vector2 screen) const;

  // Injection. Buttons outside 0..2 are ignored.
  void InjectPointerMove(Vector2 position);
  void InjectButtonDown(int button = 0);
  void InjectButtonUp(int button = 0);
  // Moves the pointer there and presses / releases the button.
  void PressAt(Vector2 position, int button = 0);
  void ReleaseAt(Vector2 position, int button = 0);
  // Touches. A begin for a finger already down, or a move or end for a finger that is not
  // down, is ignored.
  void TouchBegin(int fingerId, Vector2 position);
  void TouchMove(int fingerId, Vector2 position);
  void TouchEnd(int fingerId, Vector2 position);
  void TouchCancel(int fingerId);

  // Applies the queued events to the frame state; the Input frame hook calls it.
  void Sample();

 private:
  struct Event {
    enum Kind { Move, Down, Up, TouchBegin, TouchMove, TouchEnd, TouchCancel } kind;
    int id;  // button or finger id
    Vector2 position;
  };
  static int ButtonByName(std::string_view name);
  bool ValidButton(int button) const { return button >= 0 && button < 3; }
  void PressButton(int button);
  void ReleaseButton(int button);
  Touch* Find(int fingerId);

  Engine& engine_;
  int hook_ = 0;
  std::vector<Event> queue_;
  Vector2 pointer_;
  std::array<bool, 3> held_{};
  std::array<bool, 3> down_{};
  std::array<bool, 3> up_{};
  std::vector<Touch> touches_;
  int primaryFinger_ = -1;  // the finger that drives the pointer, -1 when none
};

}  // namespace engine
