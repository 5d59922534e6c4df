/*
 * Ties an SDL window to the engine's frame through two hooks, one pumping events and one drawing.
 * Events update the engine's quit, pause, focus and screen size state before listeners see them.
 * minimised_ links the two halves: it suppresses drawing and makes pausing and resuming happen in
 * pairs.
 */
#include "platform/render/gl/window_host.h"

#include <SDL.h>

#include "platform/render/gl/png_file.h"

namespace engine {
namespace {

constexpr const char* kLogDomain = "render";

}  // namespace

std::unique_ptr<WindowHost> WindowHost::Open(Engine& engine, const GlWindow::Options& options,
                                             std::string& error) {
  std::unique_ptr<GlWindow> window = GlWindow::Open(options, error);
  if (window == nullptr) return nullptr;
  // The constructor is private, which puts it out of make_unique's reach.
  std::unique_ptr<WindowHost> host(new WindowHost(engine, std::move(window)));
  engine.log().Info(kLogDomain, "{} window: {}", host->window_->offscreen() ? "offscreen" : "a",
                    host->window_->Describe());
  return host;
}

WindowHost::WindowHost(Engine& engine, std::unique_ptr<GlWindow> window)
    : engine_(engine), window_(std::move(window)) {
  renderer_ = std::make_unique<FrameRenderer>(engine_);
  // Gives Screen its real size before the first frame runs.
  UpdateScreenSize();
  inputHook_ = engine_.AddHook(FramePhase::Input, [this] { PumpEvents(); });
  drawHook_ = engine_.AddHook(FramePhase::Draw, [this] { DrawFrame(); });
}

WindowHost::~WindowHost() {
  // The hooks capture this, so they have to go before the members they use.
  engine_.RemoveHook(inputHook_);
  engine_.RemoveHook(drawHook_);
  // The GL objects go before the context does.
  renderer_.reset();
}

WindowHost::ListenerId WindowHost::AddEventListener(EventListener listener) {
  // Ids count up and are not reused, so removing an id a second time does nothing.
  const ListenerId id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void WindowHost::RemoveEventListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void WindowHost::UpdateScreenSize() {
  int width = 0, height = 0;
  window_->DrawableSize(width, height);
  engine_.screen().SetSize(width, height);
  // A density of zero or less counts as unknown and leaves Screen's value alone.
  if (const float dpi = window_->Dpi(); dpi > 0.0f) engine_.screen().SetDpi(dpi);
}

void WindowHost::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    // The host reacts first, so a listener already finds the new screen size or pause state.
    OnEvent(event);
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i].second(event);
  }
}

void WindowHost::OnEvent(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    // SDL sends both a window close and SDL_QUIT when the last window closes; the check keeps that
    // from being logged and requested twice.
    if (!engine_.application().quitRequested()) {
      engine_.log().Info(kLogDomain, "the window was closed");
      engine_.application().Quit();
    }
    return;
  }
  // Input events and those of other windows are left to the listeners.
  if (event.type != SDL_WINDOWEVENT || event.window.windowID != window_->id()) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      if (!engine_.application().quitRequested()) {
        engine_.log().Info(kLogDomain, "the window was closed");
        engine_.application().Quit();
      }
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!minimised_) {
        minimised_ = true;
        engine_.SetFocused(false);
        engine_.SetPaused(true);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      // SDL also reports RESTORED when a maximised window returns to normal size. Without this
      // check, that would resume a game the host had not paused.
      if (minimised_) {
        minimised_ = false;
        engine_.SetPaused(false);
        engine_.SetFocused(true);
      }
      UpdateScreenSize();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Minimising has already taken the focus and restoring gives it back, so focus events in
      // between are ignored.
      if (!minimised_) engine_.SetFocused(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (!minimised_) engine_.SetFocused(false);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      UpdateScreenSize();
      break;
    default:
      break;
  }
}

void WindowHost::DrawFrame() {
  // A minimised window shows nothing; the last frame stays readable.
  if (minimised_) return;
  renderer_->Render();
  int width = 0, height = 0;
  // Asked for again each frame, so the picture is presented at the window's current size.
  window_->DrawableSize(width, height);
  renderer_->Present(width, height);
  window_->Swap();
}

bool WindowHost::SaveScreenshot(const std::filesystem::path& path, std::string& error) const {
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  // Failure here is taken to mean that no frame exists yet; WritePng reports its own errors.
  if (!renderer_->ReadPixels(pixels, width, height)) {
    error = "cannot write " + path.string() + ": no frame was drawn";
    return false;
  }
  return WritePng(path, width, height, pixels, error);
}

}  // namespace engine
