/*
 * Sends the startup command through the manager registry and checks which managers it puts on the
 * host object, in which order, and that sending it again adds nothing. The host has to be in the
 * scene before the command is sent, since the managers become its components. Messages above plain
 * information are collected, so the expected complaints are compared exactly. The last test does
 * without the fixture and puts a counter in the command's place, to see when the main entry
 * component sends it.
 */
#include "boot/start_up_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boot/game_manager.h"
#include "boot/main_entry.h"
#include "platform/framework/app_view.h"
#include "platform/framework/manager_registry.h"
#include "platform/framework/object_pool_manager.h"
#include "platform/framework/thread_manager.h"
#include "platform/framework/timer_manager.h"
#include "script/lua_manager.h"
#include "script/resource_manager.h"
#include "script/socket_manager.h"
#include "sound/sound_manager.h"
#include "support/test_engine.h"
#include "ui/timer_tools.h"

namespace {

using engine::testing::TestEngine;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The mocked call does nothing by default, so startup loads no resources and the callback it
// passes never runs. The engine owns the component, and the expectation on it is verified when it
// is destroyed.
class MockResourceManager : public ResourceManager {
 public:
  MOCK_METHOD(void, Initialize, (const std::string&, std::function<void()>), (override));
};

class StartUpCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level != engine::LogLevel::Info) problems.push_back(message);
        });
    // This only makes the command known; managers appear when a test sends it, which leaves time
    // to build the scene first.
    RegisterStartUpCommand(*engine);
  }
  engine::ManagerRegistry& registry() { return engine->Service<engine::ManagerRegistry>(); }

  // Declared before the engine and so destroyed after it, because the log receiver may still write
  // here while the engine shuts down.
  std::vector<std::string> problems;
  TestEngine engine;
};

TEST_F(StartUpCommandTest, MakesTheNineManagersInOrderOnTheHostOnlyOnce) {
  engine::SceneObject& host = engine->CreateObject("GameManager");
  engine::SceneObject& generator = engine->CreateObject("GlobalGenerator");
  // A test's own resource manager, registered first, is the one the startup uses.
  auto& fake = host.AddComponent<MockResourceManager>();
  registry().AddManager("ResourceManager", fake);
  // Set before the command is sent, as gmock requires. It stays in force to the end of the test,
  // so the second StartUp below may not initialise the manager again.
  EXPECT_CALL(fake, Initialize("StreamingAssets", _)).Times(1);

  ASSERT_TRUE(registry().SendCommand("StartUp"));
  // The only problem: this startup did not come through the loading scene. Errors pass the log
  // switch the game manager turned off.
  EXPECT_THAT(problems, ElementsAre("Not Start From Loading Scene!!!!!!"));
  // The order counts as well as the names. The resource manager comes first here because the test
  // registered it before the command ran.
  EXPECT_THAT(
      registry().managerNames(),
      ElementsAre("ResourceManager", "LuaManager", "SoundManager", "TimeManager", "SocketManager",
                  "ThreadManager", "ObjectPoolManager", "GameManager", "Com.Zq.Utils.TimerTools"));
  // The typed look-ups tie each registered name to its class, which the list of names alone does
  // not show.
  EXPECT_NE(registry().GetManager<LuaManager>("LuaManager"), nullptr);
  EXPECT_NE(registry().GetManager<SoundManager>("SoundManager"), nullptr);
  EXPECT_NE(registry().GetManager<engine::TimerManager>("TimeManager"), nullptr);
  EXPECT_NE(registry().GetManager<SocketManager>("SocketManager"), nullptr);
  EXPECT_EQ(registry().GetManager("ResourceManager"), &fake);
  EXPECT_NE(registry().GetManager<engine::ThreadManager>("ThreadManager"), nullptr);
  EXPECT_NE(registry().GetManager<engine::ObjectPoolManager>("ObjectPoolManager"), nullptr);
  EXPECT_NE(registry().GetManager<GameManager>("GameManager"), nullptr);
  auto* tools = registry().GetManager<Com::Zq::Utils::TimerTools>("Com.Zq.Utils.TimerTools");
  ASSERT_NE(tools, nullptr);
  // The timer tools can also be reached as a singleton. Both ways must lead to the same component,
  // or callers would work with two sets of timers.
  EXPECT_EQ(Com::Zq::Utils::TimerTools::Instance(*engine), tools);
  EXPECT_TRUE(tools->Initialized());
  for (const std::string& name : registry().managerNames()) {
    EXPECT_EQ(&registry().GetManager(name)->sceneObject(), &host) << name;
  }
  EXPECT_EQ(generator.GetComponents<engine::AppView>().size(), 1u);

  // Counted after the first startup. A duplicate component would raise this number even if the
  // registry, which is keyed by name, still listed nine.
  const std::size_t components = host.components().size();
  ASSERT_TRUE(registry().SendCommand("StartUp"));
  EXPECT_EQ(registry().managerNames().size(), 9u);
  EXPECT_EQ(host.components().size(), components);
  EXPECT_EQ(generator.GetComponents<engine::AppView>().size(), 1u);
}

TEST_F(StartUpCommandTest, DispatchMessageReachesTheApplicationView) {
  engine->CreateObject("GameManager");
  engine::SceneObject& generator = engine->CreateObject("GlobalGenerator");
  registry().SendCommand("StartUp");
  auto* view = generator.GetComponent<engine::AppView>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(registry().SendCommand("DispatchMessage", std::string("coins")));
  // The view keeps the name of the command as its last message, not the text "coins" sent along
  // with it.
  EXPECT_EQ(view->messageCount(), 1);
  EXPECT_EQ(view->lastMessage(), "DispatchMessage");
}

TEST_F(StartUpCommandTest, WithoutAHostOneErrorAndNoManagers) {
  registry().SendCommand("StartUp");
  EXPECT_THAT(problems, ElementsAre("no scene object named 'GameManager': the managers cannot be "
                                    "made"));
  // Without the host nothing is registered, yet the dispatch command is there all the same.
  EXPECT_THAT(registry().managerNames(), IsEmpty());
  EXPECT_TRUE(registry().HasCommand("DispatchMessage"));
}

TEST(MainTest, TheFirstMainSetsTheFrameRateAndSendsStartUpOnce) {
  TestEngine engine;
  int sent = 0;
  // The counter stands in for the real startup, so this test needs no host object and makes no
  // managers.
  engine->Service<engine::ManagerRegistry>().RegisterCommand(
      "StartUp", [&sent](const engine::FrameworkMessage&) { ++sent; });
  Main& main = engine->CreateObject("Main").AddComponent<Main>();
  EXPECT_EQ(sent, 0);  // sent from Start, not Awake
  engine->Step(0.1);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(engine->time().targetFrameRate(), 60);
  EXPECT_EQ(main.sceneObject().scene(), &engine->keptScene());

  // The second one gets a step of its own, in which its Start would run. The count stays at 1 and
  // the first remains the instance.
  engine->CreateObject("Main").AddComponent<Main>();
  engine->Step(0.1);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(Main::Instance(*engine), &main);
}

}  // namespace
