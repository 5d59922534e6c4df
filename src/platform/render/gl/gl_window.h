#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/render/gl/sdl_subsystem.h"

struct SDL_Window;

namespace engine {

// A window with an OpenGL 3.3 core context current on the calling thread, or, offscreen, a
// hidden one on SDL's offscreen (EGL) video driver, which needs no display server: what tests,
// screenshots without a display and benches draw into.
class GlWindow {
 public:
  struct Options {
    std::string title = "pusher-shell";
    // The window's size in screen coordinates (a HiDPI display gives more drawable pixels).
    int width = 540;
    int height = 960;
    // Hidden, on the offscreen driver.
    bool offscreen = false;
    // Swap at the display's refresh; off, the frame driver alone sets the pace.
    bool vsync = false;
  };

  // Null, with `error` saying why, when SDL's video or a GL 3.3 core context cannot be had.
  static std::unique_ptr<GlWindow> Open(const Options& options, std::string& error);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  SDL_Window* handle() const { return window_; }
  std::uint32_t id() const;
  bool offscreen() const { return offscreen_; }
  // The size in screen coordinates and in drawable pixels.
  void WindowSize(int& width, int& height) const;
  void DrawableSize(int& width, int& height) const;
  // Dots per inch of the window's display; 0 when SDL cannot tell.
  float Dpi() const;
  // Resizes the window (offscreen, the drawable too).
  void Resize(int width, int height);
  void Swap();
  // "OpenGL <version> (<renderer>)" of the context.
  std::string Describe() const;

 private:
  GlWindow() = default;

  std::unique_ptr<SdlSubsystem> video_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool offscreen_ = false;
};

}  // namespace engine
