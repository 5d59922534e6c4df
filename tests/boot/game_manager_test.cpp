#include "boot/game_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boot/game_startup_workflow.h"
#include "boot/start_up_command.h"
#include "boot/startup_task.h"
#include "platform/framework/manager_registry.h"
#include "script/lua_manager.h"
#include "script/resource_manager.h"
#include "services/cloud_services_helper.h"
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
    CloudServicesHelper::Destroy();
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
  // The three large tasks and the preload skip inside StartFlow; the SDK wait is current.
  EXPECT_EQ(gm->workflow->tasks.size(), 3u);
  float shares = gm->workflow->m_TotalPercent;
  for (const auto& task : gm->workflow->tasks) shares += task->my_total_percent;
  EXPECT_NEAR(shares, 100.0f, 1e-4);  // 12 + 1 + 12 + 1 + 1 + 1 + 1 of 29
  EXPECT_NEAR(gm->workflow->m_TotalPercent, 26.0f / 29 * 100, 1e-4);
  EXPECT_THAT(resources->asked, ::testing::ElementsAre("StreamingAssets"));
  EXPECT_EQ(gm->sceneObject().scene(), &engine->keptScene());

  int frame = 0;
  while (gm->workflow != nullptr && frame < 200) {
    engine->Step(0.1);
    ++frame;
  }
  // SDK wait: first tick at frame 1, finished at frame 12 (more than 1 s later); the advertising
  // identifier finishes a frame later, the script start at once, and the end comes 0.5 s later.
  EXPECT_EQ(frame, 18);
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
  while (gm->workflow != nullptr) engine->Step(0.25);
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
