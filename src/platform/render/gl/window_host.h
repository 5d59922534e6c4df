#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/gl/frame_renderer.h"
#include "platform/render/gl/gl_window.h"

union SDL_Event;

namespace engine {

// The window of a run and what it does in the frame:
//   - in the input phase, SDL's events are pumped: every event goes to the event listeners
//     (other layers turn mouse, touch and key events into engine input there); closing the
//     window or a quit request asks the application to quit; minimising takes the focus away
//     and pauses the game, restoring resumes it and gives the focus back; focus changes reach
//     the focus hooks; a resize (or a move to a display of another pixel density) gives
//     Screen the new drawable size, so layout and cameras follow the real pixels;
//   - at the end of the frame the FrameRenderer draws, and the picture is presented.
// Offscreen (no display server), the same happens in a hidden window of the offscreen driver.
class WindowHost {
 public:
  using EventListener = std::function<void(const SDL_Event&)>;
  using ListenerId = int;

  // Opens the window and a GL context and hooks into the engine's frame; null with `error`
  // saying why when none can be had. The engine must outlive the host.
  static std::unique_ptr<WindowHost> Open(Engine& engine, const GlWindow::Options& options,
                                          std::string& error);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  ListenerId AddEventListener(EventListener listener);
  void RemoveEventListener(ListenerId id);

  // Writes the last drawn frame as a PNG; false with `error` when nothing was drawn yet or the
  // file cannot be written.
  bool SaveScreenshot(const std::filesystem::path& path, std::string& error) const;

  GlWindow& window() { return *window_; }
  FrameRenderer& renderer() { return *renderer_; }
  bool minimised() const { return minimised_; }

  // The frame's two steps, which the hooks run (public for tests that drive them directly).
  void PumpEvents();
  void DrawFrame();

 private:
  WindowHost(Engine& engine, std::unique_ptr<GlWindow> window);
  void OnEvent(const SDL_Event& event);
  void UpdateScreenSize();

  Engine& engine_;
  std::unique_ptr<GlWindow> window_;
  std::unique_ptr<FrameRenderer> renderer_;
  Engine::HookId inputHook_ = 0;
  Engine::HookId drawHook_ = 0;
  std::vector<std::pair<ListenerId, EventListener>> listeners_;
  ListenerId nextListener_ = 1;
  bool minimised_ = false;
};

}  // namespace engine
