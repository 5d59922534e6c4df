/*
 * Starts SDL subsystems and stops them again only if starting succeeded, keeping SDL's error text
 * otherwise.
 */
#include "platform/render/gl/sdl_subsystem.h"

#include <SDL.h>

namespace engine {

SdlSubsystem::SdlSubsystem(std::uint32_t flags) : flags_(flags) {
  ok_ = SDL_InitSubSystem(flags_) == 0;
  if (!ok_) error_ = SDL_GetError();
}

SdlSubsystem::~SdlSubsystem() {
  if (ok_) SDL_QuitSubSystem(flags_);
}

}  // namespace engine
