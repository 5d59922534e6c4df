#pragma once

#include <memory>

#include "platform/render/gl/window_host.h"
#include "platform/sdk/device_services.h"

namespace engine {

class Engine;
class WindowInput;

// Serves the device services' screen orientation switches from a window, for as long as it is
// held: the engine's ScreenOrientationSink resizes the window to the portrait or landscape
// shape of its current size (its long and short sides swap), and the engine's screen and the
// window input (when given) follow at once rather than at the resize event. The engine, the
// window and the input must outlive it.
class WindowOrientation {
 public:
  WindowOrientation(Engine& engine, WindowHost& host, WindowInput* input);
  ~WindowOrientation();
  WindowOrientation(const WindowOrientation&) = delete;
  WindowOrientation& operator=(const WindowOrientation&) = delete;

 private:
  Engine& engine_;
};

}  // namespace engine
