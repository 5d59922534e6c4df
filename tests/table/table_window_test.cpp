// The demo table of the built-in content in a window of SDL's offscreen driver: real SDL mouse
// events, pushed into SDL's queue, are pumped by the window, turned into engine input by the
// window input and reach the table's toucher and scripts, frame by frame on the virtual clock.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/shell/content.h"
#include "demo_shell.h"
#include "platform/core/scene_manager.h"
#include "platform/drawing_sources.h"
#include "platform/physics/box_collider.h"
#include "platform/render/camera.h"
#include "platform/window_input.h"
#include "script/lua_manager.h"
#include "support/golden_image.h"
#include "support/test_engine.h"
#include "table/pusher_move.h"

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;

// The shell's set-up of an engine on a copy of the built-in content (plain scripts as a
// desktop editor), in an offscreen window with the drawing and the window input connected.
class TableWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PusherMove::ResetClassState();
    content.emplace(demo_shell::CopyContent(PUSHER_CONTENT_DIR, dir.path()));
    engine = demo_shell::MakeEngine(*content, dir.path() / "data");
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level >= engine::LogLevel::Error) errors.push_back(message);
        });

    view.emplace(*engine, kWidth, kHeight);
    ASSERT_TRUE(view->ok());
    engine::ConnectDrawingSources(*engine);
    input.emplace(*engine, view->host());
    lua = &demo_shell::StartScripts(*engine);
  }
  void TearDown() override {
    input.reset();
    view.reset();
    engine.reset();
    PusherMove::ResetClassState();
  }

  std::optional<double> Number(const std::string& expression) {
    return demo_shell::Number(*lua, expression);
  }

  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) engine->Step(1.0 / 60.0);
  }

  // A mouse button event of the window, into SDL's queue as a device would put it.
  void PushButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = view->host().window().id();
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = view->host().window().id();
    e.motion.which = 0;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // Window coordinates (from the top-left) of the middle of the top face of the first touch
  // area, as the main camera shows it.
  std::optional<SDL_Point> TouchAreaInWindow() {
    const engine::Camera* camera = engine::Camera::main(*engine);
    if (camera == nullptr) return std::nullopt;
    for (engine::SceneObject* object : engine->FindAllWithTag("TouchClickArea")) {
      auto* box = object->GetComponent<engine::BoxCollider>();
      if (box == nullptr || !box->isActiveAndEnabled()) continue;
      const engine::Vector3 top{box->center().x, box->center().y + box->size().y * 0.5f,
                                box->center().z};
      const engine::Vector3 screen =
          camera->WorldToScreenPoint(box->transform().TransformPoint(top));
      if (screen.z <= 0.0f) continue;
      int windowWidth = 0, windowHeight = 0;
      view->host().window().WindowSize(windowWidth, windowHeight);
      const float sx = static_cast<float>(windowWidth) / engine->screen().width();
      const float sy = static_cast<float>(windowHeight) / engine->screen().height();
      return SDL_Point{static_cast<int>(screen.x * sx),
                       static_cast<int>((engine->screen().height() - screen.y) * sy)};
    }
    return std::nullopt;
  }

  engine::testing::TempDir dir;
  std::optional<shell::Content> content;
  std::unique_ptr<engine::Engine> engine;
  std::optional<engine::testing::OffscreenView> view;
  std::optional<engine::WindowInput> input;
  LuaManager* lua = nullptr;
  std::vector<std::string> errors;
};

TEST_F(TableWindowTest, PushedSdlMouseClicksOnTheTableDropCoinsThatTheScriptsCount) {
  RunFrames(120);  // the scripts bring the table in a second after they start
  ASSERT_EQ(engine->scenes().activeSceneName(), "SceneTable");
  ASSERT_EQ(Number("PusherTable.ready and 1 or 0"), 1.0) << (errors.empty() ? "" : errors[0]);
  const std::optional<SDL_Point> at = TouchAreaInWindow();
  ASSERT_TRUE(at.has_value()) << "the main camera shows no touch area";
  const double before = Number("PusherTable.dropped").value_or(-1);
  ASSERT_EQ(before, 0.0) << "nothing but the pushed clicks drops coins here";

  // Five clicks a little apart, each pressed for two frames, 0.3 s apart (the table throws at
  // most one coin each 0.2 s); a move before each press, as a mouse makes.
  constexpr int kClicks = 5;
  for (int i = 0; i < kClicks; ++i) {
    const int x = at->x + (i - kClicks / 2) * 12;
    PushMotion(x, at->y);
    PushButton(SDL_MOUSEBUTTONDOWN, x, at->y);
    RunFrames(2);
    PushButton(SDL_MOUSEBUTTONUP, x, at->y);
    RunFrames(16);
  }
  EXPECT_EQ(Number("PusherTable.dropped"), static_cast<double>(kClicks));

  // The same press for another window drops nothing.
  SDL_Event other{};
  other.type = SDL_MOUSEBUTTONDOWN;
  other.button.windowID = view->host().window().id() + 100;
  other.button.button = SDL_BUTTON_LEFT;
  other.button.x = at->x;
  other.button.y = at->y;
  ASSERT_EQ(SDL_PushEvent(&other), 1);
  other.type = SDL_MOUSEBUTTONUP;
  ASSERT_EQ(SDL_PushEvent(&other), 1);
  RunFrames(30);
  EXPECT_EQ(Number("PusherTable.dropped"), static_cast<double>(kClicks));
  EXPECT_GE(input->sdl().ignoredEvents(), 2);

  // With PUSHER_PICTURES set, the frame goes there as a picture of the table mid-play.
  if (const char* pictures = std::getenv("PUSHER_PICTURES"); pictures != nullptr) {
    RunFrames(60);
    std::string problem;
    EXPECT_TRUE(view->host().SaveScreenshot(std::filesystem::path(pictures) / "table-mid-play.png",
                                            problem))
        << problem;
  }
}

}  // namespace
