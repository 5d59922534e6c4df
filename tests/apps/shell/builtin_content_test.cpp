// The built-in content of content/ is valid and shows what it should: it is what a bare run of
// the shell boots, from the launch scene through the loading scene to the game's managers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "apps/devserver/server.h"
#include "apps/shell/content.h"
#include "apps/shell/engine_config.h"
#include "apps/shell/headless_presentation.h"
#include "apps/shell/service_stand_ins.h"
#include "boot/boot_classes.h"
#include "boot/force_update_tip_window.h"
#include "boot/game_manager.h"
#include "boot/lauch_screen.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/new_version_window.h"
#include "boot/start_up_command.h"
#include "boot/tip_window.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/scene_manager.h"
#include "platform/framework/app_view.h"
#include "platform/framework/manager_registry.h"
#include "platform/platform_classes.h"
#include "platform/render/camera.h"
#include "platform/sdk/desktop_advertising_id.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_draw_list_builder.h"
#include "script/lua_manager.h"
#include "services/services_classes.h"
#include "shell_engine.h"
#include "support/step_until.h"
#include "support/test_engine.h"
#include "support/ui_raster.h"

namespace shell {
namespace {

// The engine as the shell sets it up for the built-in content.
class BuiltInContent : public ::testing::Test {
 protected:
  void SetUp() override {
    options.contentDir = content.dir;
    options.dataRoot = data.path();
    engine = MakeShellEngine(content, options);
    ASSERT_TRUE(engine->Service<CryptUtil>().Configure(content.settings));
    engine::RegisterPlatformClasses(engine->classes());
    RegisterBootClasses(engine->classes());
    RegisterServicesClasses(engine->classes());
    RegisterStartUpCommand(*engine);
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level != engine::LogLevel::Info) problems.push_back(message);
        });
    engine->scenes().SetBuildList(content.scenes);
  }

  const Content content = LoadContent(PUSHER_BUILT_CONTENT_DIR, {});
  engine::testing::TempDir data;
  Options options;
  std::unique_ptr<engine::Engine> engine;
  std::vector<std::string> problems;
};

TEST_F(BuiltInContent, LoadsTheLaunchSceneWithACameraALoadingTextAndTheLaunchScreen) {
  EXPECT_EQ(engine->scenes().LoadScene(0).name(), "Launch");
  engine->Step(1.0 / 60.0);

  engine::SceneObject* camera = engine->FindWithTag("MainCamera");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->name(), "Main Camera");
  EXPECT_NE(camera->GetComponent<engine::Camera>(), nullptr);
  engine::SceneObject* canvas = engine->Find("Canvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_NE(canvas->GetComponent<engine::Canvas>(), nullptr);
  engine::SceneObject* loading = engine->Find("Canvas/Loading");
  ASSERT_NE(loading, nullptr);
  engine::Text* text = loading->GetComponent<engine::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Loading...");
  auto* launch = engine->FindComponent<LauchScreen>();
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(launch->totalTime, 1.0f);
  EXPECT_EQ(engine->LayerToName(8), "Coin");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP, "http://127.0.0.1:8000/");
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

TEST_F(BuiltInContent, BootsThroughTheLoadingSceneToTheGameManagersAndTheScripts) {
  // The version check asks a game server on 127.0.0.1 that knows the content's version.
  engine::testing::TempDir root;
  devserver::Config config;
  config.root = root.path().string();
  config.versions.newestBigVersion = engine->application().version();
  config.versions.bigVersionCompatible = engine->application().version();
  std::ostringstream serverLog;
  devserver::DevServer server(std::move(config), serverLog);
  server.Start(0);
  AppConst::HTTP_SERVER_IP = server.BaseUrl();

  engine->scenes().LoadScene(0);
  double seconds = 0.0;
  // Past the launch screen's second, the loading scene brings in the game's main scene.
  while (seconds < 1.5) {
    engine->Step(1.0 / 60.0);
    seconds += 1.0 / 60.0;
  }
  EXPECT_EQ(engine->scenes().activeSceneName(), "SceneMain");
  EXPECT_EQ(engine->Find("LauchScreen"), nullptr);
  // The loading scene's controller and dialogs found every widget by its name.
  LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(*engine);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_NE(ctrl->loadingPanel(), nullptr);
  EXPECT_NE(ctrl->loadSlider(), nullptr);
  EXPECT_NE(ctrl->percentageText(), nullptr);
  EXPECT_NE(ctrl->packCountText(), nullptr);
  ASSERT_NE(ctrl->versionText(), nullptr);
  // The application version and the resource version of the packaged record (1).
  EXPECT_EQ(ctrl->versionText()->text, "V1.0.0.1");
  ASSERT_NE(TipWindow::Instance(*engine), nullptr);
  EXPECT_FALSE(TipWindow::Instance(*engine)->sceneObject().activeSelf());
  EXPECT_NE(TipWindow::Instance(*engine)->supportButton(), nullptr);
  ASSERT_NE(ForceUpdateTipWindow::Instance(*engine), nullptr);
  EXPECT_FALSE(ForceUpdateTipWindow::Instance(*engine)->sceneObject().activeSelf());
  EXPECT_NE(ForceUpdateTipWindow::Instance(*engine)->closeButton(), nullptr);
  ASSERT_NE(NewVersionWindow::Instance(*engine), nullptr);
  EXPECT_FALSE(NewVersionWindow::Instance(*engine)->sceneObject().activeSelf());
  EXPECT_NE(NewVersionWindow::Instance(*engine)->btnClose(), nullptr);
  EXPECT_NE(NewVersionWindow::Instance(*engine)->btnUpdate(), nullptr);
  ASSERT_NE(engine->Find("GlobalGenerator"), nullptr);
  EXPECT_NE(engine->Find("GlobalGenerator")->GetComponent<engine::AppView>(), nullptr);
  engine::ManagerRegistry& registry = engine->Service<engine::ManagerRegistry>();
  EXPECT_EQ(registry.managerNames().size(), 9u);
  auto* gm = registry.GetManager<GameManager>(GameManager::kRegistryName);
  ASSERT_NE(gm, nullptr);
  EXPECT_TRUE(gm->StartFromLoadingScene);
  EXPECT_EQ(engine->time().targetFrameRate(), 60);
  // Nothing went wrong before the game manager took the log over.
  EXPECT_THAT(problems, ::testing::IsEmpty());

  // The startup then runs its tasks and starts the scripts.
  auto* lua = registry.GetManager<LuaManager>("LuaManager");
  ASSERT_NE(lua, nullptr);
  // In real time while the server's answer is in flight, as the shell's fast mode runs.
  engine::testing::StepUntil(*engine, 1.0 / 60.0, [&] { return lua->started(); });
  EXPECT_TRUE(lua->started());
  EXPECT_EQ(gm->workflow, nullptr);
  EXPECT_NEAR(ctrl->m_Percentage, 1.0f, 1e-5);
  EXPECT_FALSE(TipWindow::Instance(*engine)->sceneObject().activeSelf());
  // The HTTP client closes its connections before the server stops.
  engine.reset();
  server.Stop();
}

// Whether some pixel of the screen area is close to `color`.
bool AreaShows(const engine::testing::UiRaster& raster, engine::Rect area, engine::Color color) {
  for (float y = area.yMin(); y < area.yMax(); y += 2.0f) {
    for (float x = area.xMin(); x < area.xMax(); x += 2.0f) {
      const engine::Color c = raster.At(x, y);
      if (std::fabs(c.r - color.r) < 0.08f && std::fabs(c.g - color.g) < 0.08f &&
          std::fabs(c.b - color.b) < 0.08f) {
        return true;
      }
    }
  }
  return false;
}

::testing::AssertionResult Shows(const engine::testing::UiRaster& raster, float x, float y,
                                 engine::Color color) {
  const engine::Color c = raster.At(x, y);
  if (std::fabs(c.r - color.r) < 0.03f && std::fabs(c.g - color.g) < 0.03f &&
      std::fabs(c.b - color.b) < 0.03f) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << x << ", " << y << ") shows " << c.r << " " << c.g << " " << c.b << ", not "
         << color.r << " " << color.g << " " << color.b;
}

// The loading scene as the UI draw list shows it, drawn on the CPU at a quarter of the screen's
// size: the backdrop, the title, the bar filled to the progress with its percentage, and then the
// error dialog over the dimmed screen. With PUSHER_UI_PREVIEW_DIR set to a folder, the two
// pictures are written there as loading.png and dialog.png.
TEST_F(BuiltInContent, TheLoadingSceneLooksLikeALoadingScreenAndItsDialogsLikeDialogs) {
  engine->scenes().LoadScene("SceneLoading");
  // The scene alone: its loader would bring in the startup, whose dialogs depend on a server.
  engine->Find("SceneLoader")->SetActive(false);
  engine->Step(1.0 / 60.0);
  LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(*engine);
  ASSERT_NE(ctrl, nullptr);
  ctrl->SetProgressPercent(0.5f);
  for (int frame = 0; frame < 45; ++frame) engine->Step(1.0 / 60.0);  // the bar moves in 0.5 s

  const int width = engine->screen().width();
  const int height = engine->screen().height();
  ASSERT_EQ(width, 1080);
  ASSERT_EQ(height, 1920);
  auto draw = [&](const char* name) {
    engine::UiDrawList list;
    engine->Service<engine::UiDrawListBuilder>().Build(list);
    engine::testing::UiRaster raster(width / 4, height / 4, 0.25f, engine::Color::black());
    raster.Draw(list);
    if (const char* dir = std::getenv("PUSHER_UI_PREVIEW_DIR")) {
      EXPECT_TRUE(raster.WritePng(std::string(dir) + "/" + name));
    }
    return raster;
  };
  const engine::Color sky{0.07f, 0.09f, 0.2f};
  const engine::Color gold{0.85f, 0.62f, 0.18f};
  {
    const engine::testing::UiRaster screen = draw("loading.png");
    EXPECT_TRUE(Shows(screen, 100, 1800, sky));
    EXPECT_TRUE(Shows(screen, 100, 200, {0.04f, 0.05f, 0.12f}));  // the table edge
    // The bar from x 140 to 940 at y 300: filled to the middle, its frame around it.
    EXPECT_TRUE(Shows(screen, 300, 300, {0.25f, 0.78f, 0.35f}));
    EXPECT_TRUE(Shows(screen, 800, 300, {0.1f, 0.1f, 0.14f}));
    EXPECT_TRUE(Shows(screen, 300, 277, gold));
    EXPECT_EQ(ctrl->percentageText()->text, "50%");
    EXPECT_TRUE(AreaShows(screen, {490, 285, 100, 30}, {1, 1, 1}));          // "50%"
    EXPECT_TRUE(AreaShows(screen, {300, 1360, 480, 140}, {1, 0.8f, 0.2f}));  // the title
  }
  TipWindow::Instance(*engine)->ShowWindow("Network error, please try again later.", "OK", [] {});
  {
    const engine::testing::UiRaster screen = draw("dialog.png");
    // Dimmed behind the dialog.
    EXPECT_TRUE(Shows(screen, 100, 1800, {sky.r * 0.4f, sky.g * 0.4f, sky.b * 0.4f}));
    // The panel from x 140 to 940, y 710 to 1210, in its gold frame; its OK button.
    EXPECT_TRUE(Shows(screen, 150, 960, {0.13f, 0.15f, 0.25f}));
    EXPECT_TRUE(Shows(screen, 137, 960, gold));
    EXPECT_TRUE(Shows(screen, 240, 790, {0.1f, 0.6f, 0.2f}));
    EXPECT_TRUE(AreaShows(screen, {190, 880, 700, 200}, {1, 1, 1}));        // the message
    EXPECT_TRUE(AreaShows(screen, {440, 1135, 200, 70}, {1, 0.8f, 0.2f}));  // its title
  }
}

TEST_F(BuiltInContent, OnATerminalTheBarGlossesTheTaskNameInEnglish) {
  std::ostringstream terminal, pipe;
  HeadlessPresentation onTerminal(*engine, terminal, {false, /*interactive=*/true});
  HeadlessPresentation onPipe(*engine, pipe, {false, /*interactive=*/false});
  engine->scenes().LoadScene(0);
  // Past the launch screen, the loading scene starts the version check (no server needed).
  for (int frame = 0; frame < 120; ++frame) engine->Step(1.0 / 60.0);
  EXPECT_THAT(terminal.str(), ::testing::HasSubstr("% 版本验证 (version check)\x1b[K"));
  EXPECT_THAT(pipe.str(), ::testing::HasSubstr("% 版本验证\n"));
  EXPECT_THAT(pipe.str(), ::testing::Not(::testing::HasSubstr("(version check)")));
}

}  // namespace
}  // namespace shell
