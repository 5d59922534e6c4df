// The built-in content of content/ is valid and shows what it should: it is what a bare run of
// the shell boots, from the launch scene through the loading scene to the game's managers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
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
#include "script/lua_manager.h"
#include "services/services_classes.h"
#include "support/step_until.h"
#include "support/test_engine.h"

namespace shell {
namespace {

// The engine as the shell sets it up for the built-in content.
class BuiltInContent : public ::testing::Test {
 protected:
  void SetUp() override {
    options.contentDir = content.dir;
    options.dataRoot = data.path();
    engine = std::make_unique<engine::Engine>(MakeEngineConfig(content.settings, options));
    ApplyRuntimeSettings(*engine, ReadRuntimeSettings(content.settings));
    engine->SetService(std::make_shared<engine::Settings>(content.settings));
    AppConst::Configure(content.settings, *engine);
    ASSERT_TRUE(engine->Service<CryptUtil>().Configure(content.settings));
    engine::DesktopAdvertisingId::Install(*engine, content.settings);
    InstallServiceStandIns(*engine, content.settings);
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
