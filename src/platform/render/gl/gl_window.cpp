#include "platform/render/gl/gl_window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <cstdlib>
#include <string_view>

namespace engine {
namespace {

// Keeps the GL driver's shared objects loaded until the process ends, once a context was made.
// Closing the window would unload them, and a driver unloaded leaves behind memory that leak
// checkers can no longer account for, while loading it again in the same process is not
// reliable with every driver. Pinning only raises a reference count (RTLD_NOLOAD) and marks the
// object as never unloaded (RTLD_NODELETE).
void PinGlDriver() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        for (const std::string_view part : {"_dri.so", "libEGL", "libGLX", "libgallium",
                                            "libGLdispatch", "libglapi", "libLLVM"}) {
          if (name.find(part) != std::string_view::npos) {
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
          }
        }
        return 0;
      },
      nullptr);
}

}  // namespace

std::unique_ptr<GlWindow> GlWindow::Open(const Options& options, std::string& error) {
  std::unique_ptr<GlWindow> window(new GlWindow());
  window->offscreen_ = options.offscreen;
  // The driver is chosen when the video subsystem starts; SDL_VIDEODRIVER in the environment
  // wins. A real window needs a display server: SDL must not fall back to its hidden offscreen
  // driver then, or the window would open where nobody sees it.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, options.offscreen ? "offscreen" : "x11,wayland");
  }
  window->video_ = std::make_unique<SdlSubsystem>(SDL_INIT_VIDEO);
  if (!window->video_->ok()) {
    error = "the video system did not start: " + window->video_->error();
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
  window->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
  if (window->window_ == nullptr) {
    error = std::string("no window could be opened: ") + SDL_GetError();
    return nullptr;
  }
  window->context_ = SDL_GL_CreateContext(window->window_);
  if (window->context_ == nullptr) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  if (epoxy_gl_version() < 33) {
    error = "the OpenGL context is older than 3.3";
    return nullptr;
  }
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  PinGlDriver();
  return window;
}

GlWindow::~GlWindow() {
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

std::uint32_t GlWindow::id() const {
  return SDL_GetWindowID(window_);
}

void GlWindow::WindowSize(int& width, int& height) const {
  SDL_GetWindowSize(window_, &width, &height);
}

void GlWindow::DrawableSize(int& width, int& height) const {
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

float GlWindow::Dpi() const {
  float ddpi = 0.0f;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0.0f;
  return ddpi;
}

void GlWindow::Resize(int width, int height) {
  SDL_SetWindowSize(window_, width, height);
}

void GlWindow::Swap() {
  SDL_GL_SwapWindow(window_);
}

std::string GlWindow::Describe() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string("OpenGL ") + (version != nullptr ? version : "?") + " (" +
         (renderer != nullptr ? renderer : "?") + ")";
}

}  // namespace engine
