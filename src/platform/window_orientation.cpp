/*
 * Installs an engine service that answers orientation requests by resizing the window, then brings
 * the screen and input sizes into line. The service is registered on construction and cleared on
 * destruction.
 */
#include "platform/window_orientation.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/window_input.h"

namespace engine {
namespace {

class WindowSink : public ScreenOrientationSink {
 public:
  WindowSink(Engine& engine, WindowHost& host, WindowInput* input)
      : engine_(engine), host_(host), input_(input) {}

  void SetOrientation(ScreenOrientation orientation) override {
    GlWindow& window = host_.window();
    int width = 0, height = 0;
    window.WindowSize(width, height);
    // Sorting the sides makes repeated requests harmless: 1280 by 720 becomes 720 by 1280 for
    // portrait, and asking again keeps it.
    const int longSide = std::max(width, height);
    const int shortSide = std::min(width, height);
    if (orientation == ScreenOrientation::Portrait) {
      window.Resize(shortSide, longSide);
    } else {
      window.Resize(longSide, shortSide);
    }
    // The drawable size is read back after the resize because it can differ from the window size
    // on high-density displays.
    int drawableWidth = 0, drawableHeight = 0;
    window.DrawableSize(drawableWidth, drawableHeight);
    engine_.screen().SetSize(drawableWidth, drawableHeight);
    if (input_ != nullptr) input_->FollowWindowSize();
  }

 private:
  Engine& engine_;
  WindowHost& host_;
  WindowInput* input_;
};

}  // namespace

WindowOrientation::WindowOrientation(Engine& engine, WindowHost& host, WindowInput* input)
    : engine_(engine) {
  engine_.SetService<ScreenOrientationSink>(std::make_shared<WindowSink>(engine, host, input));
}

WindowOrientation::~WindowOrientation() {
  // Without the window the switches turn the engine's screen around again.
  engine_.SetService<ScreenOrientationSink>(nullptr);
}

}  // namespace engine
