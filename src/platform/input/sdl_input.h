#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/math/vector2.h"

namespace engine {

class Engine;

// Turns the window's SDL events into the engine's input (engine.Service<Input>()). The window
// layer hands it every event it pumps; Handle picks the input events and ignores the rest.
//
// - Positions become screen pixels with the origin at the bottom-left: window coordinates are
//   scaled by the screen size over the window size (they differ on high-density displays) and
//   touch positions, which SDL gives in 0..1 of the window, by the screen size.
// - Mouse buttons left, right and middle are the buttons 0, 1 and 2; others are ignored. The
//   wheel becomes the scroll delta (a flipped wheel is turned back).
// - Touch fingers get small ids, the lowest free one from 0, kept while the finger is down, as
//   phone fingers do. A finger that goes down twice, or moves or lifts without being down, is
//   ignored.
// - SDL also reports touches as mouse events and, when asked to, the mouse as touches. Those
//   copies are dropped: the touch itself drives the pointer (Input::simulateMouseWithTouches),
//   so nothing counts twice.
// - Keys: Escape and the system back key are KeyCode::Escape; the editing keys and arrows map
//   onto their KeyCode; key repeats are not new presses. Text input becomes the frame's typed
//   text.
// - Losing the keyboard focus lets go of every held button, key and finger.
// - Events for another window (SetWindow) are ignored, so are events for no window at all.
class SdlInput {
 public:
  explicit SdlInput(Engine& engine);

  // The window whose events count, and its size in window coordinates. Without a window every
  // window id is accepted and window coordinates are taken as screen pixels.
  void SetWindow(std::uint32_t windowId, int width, int height);

  // Feeds one event to the input; true when it was an input event of the window.
  bool Handle(const SDL_Event& event);

  int fingersDown() const { return static_cast<int>(fingers_.size()); }
  // Events dropped because they named another window, or a finger that is not down.
  int ignoredEvents() const { return ignored_; }

 private:
  struct Finger {
    SDL_TouchID device;
    SDL_FingerID finger;
    int id;
  };
  bool ForWindow(std::uint32_t windowId) const;
  Vector2 FromWindow(int x, int y) const;
  Vector2 FromTouch(float x, float y) const;
  const Finger* FindFinger(SDL_TouchID device, SDL_FingerID finger) const;
  int FreeFingerId() const;
  bool HandleTouch(const SDL_TouchFingerEvent& e, Uint32 type);
  bool HandleKey(const SDL_KeyboardEvent& e);
  bool HandleWindow(const SDL_WindowEvent& e);

  Engine& engine_;
  std::uint32_t windowId_ = 0;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  std::vector<Finger> fingers_;
  int ignored_ = 0;
};

}  // namespace engine
