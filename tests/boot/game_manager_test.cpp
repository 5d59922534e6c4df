#include "boot/game_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "boot/game_startup_workflow.h"
#include "boot/start_up_command.h"
#include "boot/startup_task.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "memory_game_server.h"
#include "platform/framework/manager_registry.h"
#include "platform/net/http_client.h"
#include "platform/net/memory_http_transport.h"
#include "script/lua_manager.h"
#include "script/resource_manager.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;

// A resource manager that reports itself ready only when the test says so.
class SlowResources : public ResourceManager {
 public:
  void Initialize(const std::string& manifestName, std::function<void()>) override {
    asked.push_back(manifestName);
  }
  bool IsInitialized() const override { return ready; }
  std::vector<std::string> asked;
  bool ready = false;
};

class GameManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VersionReader::Forget();
    // The version check is answered from memory, as the game server would for this version, on
    // the frame after it is sent: the whole startup runs on the virtual clock.
    devserver::Config config;
    config.versions.newestBigVersion = engine->application().version();
    config.versions.bigVersionCompatible = engine->application().version();
    transport->SetHandler(boot_testing::VersionCheckHandler(config));
    engine->SetService(std::make_shared<engine::HttpClient>(*engine, transport));
    savedUrl = AppConst::HTTP_SERVER_IP;
    AppConst::HTTP_SERVER_IP = boot_testing::kGameServer;
    engine::Scene& main = engine->NewScene("SceneMain", -1, "");
    engine->SetActiveScene(main);
    engine->CreateObject("GameManager");
    RegisterStartUpCommand(*engine);
    auto& registry = engine->Service<engine::ManagerRegistry>();
    resources = registry.AddManager<SlowResources>("ResourceManager");
    registry.SendCommand("StartUp");
    gm = registry.GetManager<GameManager>("GameManager");
    lua = registry.GetManager<LuaManager>("LuaManager");
  }
  void TearDown() override {
    AppConst::HTTP_SERVER_IP = savedUrl;
    VersionReader::Forget();
  }
  // Steps frames of `dt` until `done` holds; the number of frames stepped, or -1 after 1000.
  int StepUntil(double dt, const std::function<bool()>& done) {
    int frames = 0;
    while (!done()) {
      if (frames == 1000) return -1;
      engine->Step(dt);
      ++frames;
    }
    return frames;
  }

  std::shared_ptr<engine::MemoryHttpTransport> transport =
      std::make_shared<engine::MemoryHttpTransport>();
  std::string savedUrl;
  TestEngine engine;
  SlowResources* resources = nullptr;
  GameManager* gm = nullptr;
  LuaManager* lua = nullptr;
};

TEST_F(GameManagerTest, RunsTheStartupAndStartsTheScriptsOnTheFrameTheResourcesAreReady) {
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(lua, nullptr);
  EXPECT_TRUE(gm->StartFromLoadingScene);
  ASSERT_NE(gm->workflow, nullptr);
  // The extraction skips inside StartFlow; the version check waits for the server's answer.
  EXPECT_EQ(gm->workflow->tasks.size(), 6u);
  EXPECT_NEAR(gm->workflow->m_TotalPercent, 12.0f / 29 * 100, 1e-4);
  float shares = gm->workflow->m_TotalPercent;
  for (const auto& task : gm->workflow->tasks) shares += task->my_total_percent;
  EXPECT_NEAR(shares, 100.0f, 1e-4);  // 12 + 1 + 12 + 1 + 1 + 1 + 1 of 29
  EXPECT_TRUE(resources->asked.empty());
  EXPECT_EQ(gm->sceneObject().scene(), &engine->keptScene());

  // The answer arrives in the next frame's completions; the download and the preload skip, and
  // the SDK wait is current and ticked for the first time in that same frame.
  // Frames of 0.125 s keep every time exact in binary, so the waits below end on the same frame
  // whichever frame the answer arrives in (sums of 0.1 round differently from frame to frame).
  EXPECT_EQ(StepUntil(0.125, [&] { return gm->workflow->tasks.size() == 3u; }), 1);
  ASSERT_EQ(transport->requests().size(), 1u);
  EXPECT_NEAR(gm->workflow->m_TotalPercent, 26.0f / 29 * 100, 1e-4);
  EXPECT_THAT(resources->asked, ::testing::ElementsAre("StreamingAssets"));

  const int frames = StepUntil(0.125, [&] { return gm->workflow == nullptr; });
  // SDK wait: finished 9 frames after its first tick (more than 1 s later); the advertising
  // identifier finishes a frame later, the script start at once, and the end comes 0.5 s
  // (4 frames) later.
  EXPECT_EQ(frames, 14);
  EXPECT_EQ(gm->workflow, nullptr);
  for (int i = 0; i < 3; ++i) engine->Step(0.1);
  EXPECT_FALSE(lua->started());
  resources->ready = true;
  engine->Step(0.1);
  EXPECT_EQ(lua->initStartCalls(), 1);
  for (int i = 0; i < 5; ++i) engine->Step(0.1);
  EXPECT_EQ(lua->initStartCalls(), 1);
}

TEST_F(GameManagerTest, ReadyResourcesStartTheScriptsAtOnceAndDestroyClosesTheLuaManager) {
  resources->ready = true;
  ASSERT_GT(StepUntil(0.25, [&] { return gm->workflow == nullptr; }), 0);
  EXPECT_EQ(lua->initStartCalls(), 1);  // checked at once in OnResInitFinish's frame
  engine->Destroy(*gm);
  engine->Step(0.1);
  EXPECT_TRUE(lua->closed());
  EXPECT_EQ(engine->FindComponent<GameManager>(true), nullptr);
}

TEST(GameManagerSceneTest, OutsideSceneMainItStillRunsButShowsNoProgress) {
  TestEngine engine;
  engine->CreateObject("GameManager");
  RegisterStartUpCommand(*engine);
  auto& registry = engine->Service<engine::ManagerRegistry>();
  registry.SendCommand("StartUp");
  auto* gm = registry.GetManager<GameManager>("GameManager");
  ASSERT_NE(gm, nullptr);
  EXPECT_FALSE(gm->StartFromLoadingScene);
  int frames = 0;
  while (gm->workflow != nullptr && frames++ < 200) engine->Step(0.1);
  EXPECT_EQ(gm->workflow, nullptr);
}

}  // namespace
