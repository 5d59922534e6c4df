// The window's part of the frame: events to listeners and to the engine's hooks, the screen's
// size from the drawable, and screenshots.

#include "platform/render/gl/window_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/platform_classes.h"
#include "platform/render/texture_decode.h"
#include "render_scene.h"
#include "support/golden_image.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

// Records the application hooks it receives.
class HookRecorder : public Component {
 public:
  // Both hooks write to one list, so a test can check their order relative to each other.
  std::vector<std::string> calls;
  void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
  void OnApplicationFocus(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }
};

// Queues an event as if SDL had sent it for this window; it takes effect when the next Frame
// handles events. A failed ASSERT here ends only this helper, not the test that called it.
void PushWindowEvent(const WindowHost& host, std::uint8_t what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = const_cast<WindowHost&>(host).window().id();
  event.window.event = what;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPlatformClasses(engine->classes()); }
  // Views are locals of the test bodies, so they are destroyed before the engine they refer to.
  TestEngine engine;
};

TEST_F(WindowHostTest, MinimiseAndRestoreReachThePauseAndFocusHooksAndCloseQuits) {
  auto& recorder = engine->CreateObject("recorder").AddComponent<HookRecorder>();
  OffscreenView view(*engine, 32, 32);
  ASSERT_TRUE(view.ok());
  int seen = 0;
  view.host().AddEventListener([&](const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) ++seen;
  });
  // The first frame takes in whatever events came from opening the window, so the list and the
  // counter start clean afterwards.
  view.Frame();
  recorder.calls.clear();
  seen = 0;

  PushWindowEvent(view.host(), SDL_WINDOWEVENT_MINIMIZED);
  // Focus changes while minimised are already covered by the minimise.
  PushWindowEvent(view.host(), SDL_WINDOWEVENT_FOCUS_LOST);
  view.Frame();
  EXPECT_TRUE(view.host().minimised());
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"blur", "pause"}));
  // Restoring undoes the minimise in reverse order: resume first, then focus.
  PushWindowEvent(view.host(), SDL_WINDOWEVENT_RESTORED);
  view.Frame();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
  // Minimise, focus lost and restore: the listener hears the focus event even though it led to no
  // hook call.
  EXPECT_EQ(seen, 3);

  EXPECT_FALSE(engine->application().quitRequested());
  PushWindowEvent(view.host(), SDL_WINDOWEVENT_CLOSE);
  view.Frame();
  EXPECT_TRUE(engine->application().quitRequested());
  EXPECT_TRUE(engine->quitRequested());
}

TEST_F(WindowHostTest, TheScreenTakesTheDrawableSizeAndFollowsAResize) {
  OffscreenView view(*engine, 48, 40);
  ASSERT_TRUE(view.ok());
  // The screen has the view's size before any frame is drawn.
  EXPECT_EQ(engine->screen().width(), 48);
  EXPECT_EQ(engine->screen().height(), 40);
  view.host().window().Resize(30, 20);
  // The event is pushed by hand so that the next frame is sure to find one and take up the new
  // size.
  PushWindowEvent(view.host(), SDL_WINDOWEVENT_SIZE_CHANGED);
  const Image image = view.Frame();
  EXPECT_EQ(engine->screen().width(), 30);
  EXPECT_EQ(engine->screen().height(), 20);
  EXPECT_EQ(image.width, 30);
  EXPECT_EQ(image.height, 20);
}

TEST_F(WindowHostTest, ScreenshotWritesTheLastFrameAsAPng) {
  TempDir dir;
  OffscreenView view(*engine, 24, 16);
  ASSERT_TRUE(view.ok());
  std::string error;
  // With no frame drawn yet there is nothing to save, and the call must say so instead of writing
  // a file.
  EXPECT_FALSE(view.host().SaveScreenshot(dir.path() / "early.png", error));
  EXPECT_NE(error.find("no frame was drawn"), std::string::npos) << error;

  AddCamera(*engine, {0, 0, -5}, {0, 0, 0}).backgroundColor = {1, 0.5f, 0, 1};
  const Image drawn = view.Frame();
  const auto path = dir.path() / "shot.png";
  ASSERT_TRUE(view.host().SaveScreenshot(path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::shared_ptr<Texture> read = DecodeTexture(bytes, error);
  ASSERT_NE(read, nullptr) << error;
  EXPECT_EQ(read->width, 24);
  EXPECT_EQ(read->height, 16);
  // PNG is lossless, so the pixels must match the drawn frame exactly, which also catches flipped
  // rows or swapped channels.
  EXPECT_EQ(read->pixels, drawn.rgba);
  // No partial file may remain beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shot.png.part"));

  // The folder `missing` was never created: saving must fail, and the error must name the path.
  EXPECT_FALSE(view.host().SaveScreenshot(dir.path() / "missing" / "shot.png", error));
  EXPECT_NE(error.find("missing/shot.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine::testing
