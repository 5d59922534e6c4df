#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/touch.h"
#include "platform/math/vector2.h"
#include "platform/render/ray.h"

namespace engine {

class Engine;

// The keys the engine tracks. The window layer maps the device's keys onto these (the system
// back key of a phone is Escape).
enum class KeyCode {
  Escape,
  Return,
  Backspace,
  Delete,
  Tab,
  Space,
  LeftArrow,
  RightArrow,
  UpArrow,
  DownArrow,
  Home,
  End,
};
inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::End) + 1;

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
// - keys (KeyCode) follow the same down / held / up rules as the buttons.
// - the scroll delta is the wheel movement sampled this frame (y positive away from the user,
//   x positive to the right), zero in a frame without wheel events; inputString is the text
//   typed this frame.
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

  bool GetKeyDown(KeyCode key) const;
  bool GetKey(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;
  Vector2 mouseScrollDelta() const { return scroll_; }
  const std::string& inputString() const { return text_; }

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
  void InjectKeyDown(KeyCode key);
  void InjectKeyUp(KeyCode key);
  // Wheel movement; several in one frame add up.
  void InjectScroll(Vector2 delta);
  // Typed text (UTF-8); several in one frame are joined.
  void InjectText(std::string text);
  // Lets go of everything held (the window lost the focus): held buttons and keys are released
  // and touches are cancelled, in the next sample.
  void InjectReleaseAll();

  // Applies the queued events to the frame state; the Input frame hook calls it.
  void Sample();

 private:
  struct Event {
    enum Kind {
      Move,
      Down,
      Up,
      TouchBegin,
      TouchMove,
      TouchEnd,
      TouchCancel,
      KeyDown,
      KeyUp,
      Scroll,
      Text,
      ReleaseAll,
    } kind;
    int id;              // button, finger or key
    Vector2 position;    // pointer position, or the scroll delta
    std::string text{};  // typed text
  };
  static int ButtonByName(std::string_view name);
  bool ValidButton(int button) const { return button >= 0 && button < 3; }
  static bool ValidKey(KeyCode key) {
    return static_cast<int>(key) >= 0 && static_cast<int>(key) < kKeyCodeCount;
  }
  void EndTouch(Touch& t, bool ended, Vector2 position);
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
  std::array<bool, kKeyCodeCount> keyHeld_{};
  std::array<bool, kKeyCodeCount> keyDown_{};
  std::array<bool, kKeyCodeCount> keyUp_{};
  Vector2 scroll_;
  std::string text_;
  std::vector<Touch> touches_;
  int primaryFinger_ = -1;  // the finger that drives the pointer, -1 when none
};

}  // namespace engine
