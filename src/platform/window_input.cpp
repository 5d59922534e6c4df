/*
 * Forwards the window's SDL events to the input object between construction and destruction.
 */
#include "platform/window_input.h"

#include <SDL.h>

#include "platform/core/engine.h"

namespace engine {

WindowInput::WindowInput(Engine& engine, WindowHost& host) : host_(host), sdl_(engine) {
  FollowWindowSize();
  // The callback captures this object, so the destructor has to remove the listener before the
  // object goes away.
  listener_ = host_.AddEventListener([this](const SDL_Event& event) { sdl_.Handle(event); });
  SDL_StartTextInput();
}

WindowInput::~WindowInput() {
  SDL_StopTextInput();
  host_.RemoveEventListener(listener_);
}

void WindowInput::FollowWindowSize() {
  int width = 0, height = 0;
  host_.window().WindowSize(width, height);
  sdl_.SetWindow(host_.window().id(), width, height);
}

}  // namespace engine
