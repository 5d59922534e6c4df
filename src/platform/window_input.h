#pragma once

#include "platform/input/sdl_input.h"
#include "platform/render/gl/window_host.h"

namespace engine {

class Engine;

// Real input from a window: every SDL event the window pumps goes to an SdlInput told the
// window's id and its size in window coordinates (the engine's screen has the drawable size,
// so on a high-density display window coordinates are scaled onto the real pixels), and text
// input is on for the input fields. Held for as long as the window is; both must outlive it.
class WindowInput {
 public:
  WindowInput(Engine& engine, WindowHost& host);
  ~WindowInput();
  WindowInput(const WindowInput&) = delete;
  WindowInput& operator=(const WindowInput&) = delete;

  SdlInput& sdl() { return sdl_; }
  // Tells the SdlInput the window's size again (after the window was resized by the program;
  // resizes by the user arrive as events and are followed by the SdlInput itself).
  void FollowWindowSize();

 private:
  WindowHost& host_;
  SdlInput sdl_;
  WindowHost::ListenerId listener_ = 0;
};

}  // namespace engine
