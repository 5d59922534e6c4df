#include <SDL.h>

#include <cstdlib>

#include "platform/sdk/device_services.h"

namespace engine {

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

SdlClipboard::SdlClipboard() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !HasDisplay()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

SdlClipboard::~SdlClipboard() {
  if (ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlClipboard::SetText(const std::string& text) {
  return ready_ && SDL_SetClipboardText(text.c_str()) == 0;
}

std::string SdlClipboard::GetText() {
  if (!ready_) return "";
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return "";
  std::string out(text);
  SDL_free(text);
  return out;
}

}  // namespace engine
