#include "platform/window_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/input/input.h"
#include "platform/window_orientation.h"
#include "support/golden_image.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

void PushMouse(Uint32 type, std::uint32_t window, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Pushed SDL events reach the engine's input in screen pixels from the bottom-left, through
// the pump of the window's frame; an orientation switch resizes the window, and the screen,
// the picture and the mapping of pointer positions follow.
TEST(WindowInputTest, PushedMouseEventsAndOrientationSwitchesFollowTheWindow) {
  TestEngine engine;
  OffscreenView view(*engine, 60, 100);
  ASSERT_TRUE(view.ok());
  std::optional<WindowInput> input(std::in_place, *engine, view.host());
  std::optional<WindowOrientation> orientation(std::in_place, *engine, view.host(), &*input);
  const std::uint32_t id = view.host().window().id();
  Input& in = engine->Service<Input>();

  PushMouse(SDL_MOUSEMOTION, id, 10, 20);
  PushMouse(SDL_MOUSEBUTTONDOWN, id, 10, 20);
  view.Frame();
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  EXPECT_FLOAT_EQ(in.mousePosition().x, 10.0f);
  EXPECT_FLOAT_EQ(in.mousePosition().y, 79.0f);  // rows: 0 is the bottom one
  PushMouse(SDL_MOUSEBUTTONUP, id, 10, 20);
  view.Frame();
  EXPECT_TRUE(in.GetMouseButtonUp(0));

  ScreenOrientationSink* sink = engine->FindService<ScreenOrientationSink>();
  ASSERT_NE(sink, nullptr);
  sink->SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(engine->screen().width(), 100);
  EXPECT_EQ(engine->screen().height(), 60);
  PushMouse(SDL_MOUSEMOTION, id, 90, 5);
  const Image landscape = view.Frame();
  EXPECT_EQ(landscape.width, 100);
  EXPECT_EQ(landscape.height, 60);
  EXPECT_FLOAT_EQ(in.mousePosition().x, 90.0f);
  EXPECT_FLOAT_EQ(in.mousePosition().y, 54.0f);
  // Switching to the shape the window already has changes nothing.
  sink->SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(engine->screen().width(), 100);
  sink->SetOrientation(ScreenOrientation::Portrait);
  EXPECT_EQ(view.Frame().height, 100);
  EXPECT_EQ(engine->screen().width(), 60);

  // Without the window's orientation the engine has no sink any more; without its input, events
  // of the window move nothing.
  orientation.reset();
  EXPECT_EQ(engine->FindService<ScreenOrientationSink>(), nullptr);
  input.reset();
  PushMouse(SDL_MOUSEMOTION, id, 30, 30);
  view.Frame();
  EXPECT_FLOAT_EQ(in.mousePosition().y, 54.0f);
}

}  // namespace
}  // namespace engine::testing
