/*
 * Checks the registry that ties named managers, commands and views to one host object called
 * "GameManager". Managers are added as components of that host and looked up by name, commands run
 * by name, and messages go out to the registered views. Destroyed objects last until the next
 * Step, so the tests call it wherever they need a manager, view or host to be really gone. The
 * fixture collects log messages above Info, which lets a test check that a refused call was also
 * reported.
 */
#include "platform/framework/manager_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/framework_component.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two types that add nothing of their own, so that a lookup with the wrong type can be told from
// one with the right type.
class CoinManager : public Manager {};
class ScoreManager : public Manager {};

class RecordingView : public View {
 public:
  std::string label;
  // Must be set before the view is registered, since OnMessage writes through it without a check.
  // The views of a test share one list, which records the order across them.
  std::vector<std::string>* heard = nullptr;
  void OnMessage(const FrameworkMessage& message) override {
    heard->push_back(label + ":" + message.name);
  }
};

class ManagerRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          if (level != LogLevel::Info) problems.push_back(message);
        });
  }
  ManagerRegistry& registry() { return engine->Service<ManagerRegistry>(); }

  TestEngine engine;
  std::vector<std::string> problems;
};

TEST_F(ManagerRegistryTest, HostIsFoundByNameOnceThenKeptUntilDestroyed) {
  EXPECT_EQ(registry().host(), nullptr);
  SceneObject& first = engine->CreateObject("GameManager");
  EXPECT_EQ(registry().host(), &first);

  first.SetName("Renamed");
  // The host is remembered by object and not looked up again by name, so neither the rename nor
  // this newcomer changes it.
  engine->CreateObject("GameManager");  // a second object by that name does not take over
  EXPECT_EQ(registry().host(), &first);

  engine->Destroy(first);
  engine->Step(0.0);
  // With the remembered host gone, the search by name runs again and finds the second object.
  SceneObject* next = registry().host();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, &first);
  EXPECT_EQ(next->name(), "GameManager");

  engine->Destroy(*next);
  engine->Step(0.0);
  EXPECT_EQ(registry().host(), nullptr);
}

TEST_F(ManagerRegistryTest, AddManagerKeepsTheFirstRegistrationOfAName) {
  EXPECT_EQ(registry().AddManager<CoinManager>("Coins"), nullptr);  // no host yet
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("GameManager"));

  SceneObject& host = engine->CreateObject("GameManager");
  CoinManager* coins = registry().AddManager<CoinManager>("Coins");
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(&coins->sceneObject(), &host);
  // The same name with the same type returns the existing manager, so repeating the call is
  // harmless.
  EXPECT_EQ(registry().AddManager<CoinManager>("Coins"), coins);
  EXPECT_EQ(registry().AddManager<ScoreManager>("Coins"), nullptr);  // taken by another type
  // Neither the repeated call nor the refused one left an extra component on the host.
  EXPECT_EQ(host.GetComponents<Manager>().size(), 1u);

  ScoreManager& loose = host.AddComponent<ScoreManager>();
  // This overload registers a component that already exists. It returns whichever manager holds
  // the name, so the caller must compare the result to learn whether its own was accepted.
  EXPECT_EQ(registry().AddManager("Coins", loose), coins);
  EXPECT_EQ(registry().AddManager("Score", loose), &loose);
  EXPECT_THAT(registry().managerNames(), ElementsAre("Coins", "Score"));
}

TEST_F(ManagerRegistryTest, GetManagerIsNullForUnknownAndDestroyedManagers) {
  engine->CreateObject("GameManager");
  CoinManager* coins = registry().AddManager<CoinManager>("Coins");
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(registry().GetManager("Nope"), nullptr);
  EXPECT_EQ(registry().GetManager<CoinManager>("Coins"), coins);
  // A name held by a manager of another type gives null, not a wrongly typed pointer.
  EXPECT_EQ(registry().GetManager<ScoreManager>("Coins"), nullptr);

  engine->Destroy(*coins);
  EXPECT_EQ(registry().GetManager("Coins"), coins);  // still there until the end of the frame
  engine->Step(0.0);
  EXPECT_EQ(registry().GetManager("Coins"), nullptr);

  // The name can be taken again once its manager is gone.
  CoinManager* again = registry().AddManager<CoinManager>("Coins");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(registry().GetManager("Coins"), again);
  registry().RemoveManager("Coins");
  EXPECT_EQ(registry().GetManager("Coins"), nullptr);
  EXPECT_TRUE(registry().managerNames().empty());
}

TEST_F(ManagerRegistryTest, CommandsRunByNameAndUnknownOnesWarn) {
  std::vector<std::string> ran;
  registry().RegisterCommand("Startup", [&](const FrameworkMessage& m) {
    // The body is a std::any, and any_cast needs the exact stored type. That is why the call below
    // passes std::string("cold"): a bare literal would be stored as const char* and the cast would
    // throw.
    ran.push_back(m.name + "/" + std::any_cast<std::string>(m.body));
  });
  EXPECT_TRUE(registry().HasCommand("Startup"));
  EXPECT_TRUE(registry().SendCommand("Startup", std::string("cold")));
  EXPECT_THAT(ran, ElementsAre("Startup/cold"));
  EXPECT_TRUE(problems.empty());

  EXPECT_FALSE(registry().SendCommand("Nope"));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("Nope"));

  registry().RemoveCommand("Startup");
  EXPECT_FALSE(registry().HasCommand("Startup"));
  EXPECT_FALSE(registry().SendCommand("Startup"));
  // The handler ran for the first call alone; after removal the name is as unknown as "Nope".
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ManagerRegistryTest, ViewsHearMessagesInTheOrderTheyWereAdded) {
  std::vector<std::string> heard;
  SceneObject& object = engine->CreateObject("views");
  // Sets the label and the shared list before the view is handed to the registry, so no message
  // can reach a half-prepared view.
  auto makeView = [&](std::string label) -> RecordingView& {
    RecordingView& view = object.AddComponent<RecordingView>();
    view.label = std::move(label);
    view.heard = &heard;
    return view;
  };
  // Created and added as b, a, c, so sorting by label would give a different result from the order
  // of adding.
  RecordingView& b = makeView("b");
  RecordingView& a = makeView("a");
  RecordingView& c = makeView("c");
  registry().AddView(b);
  registry().AddView(a);
  registry().AddView(c);
  registry().AddView(b);  // already there: heard once

  registry().NotifyViews({"Ping", {}});
  EXPECT_THAT(heard, ElementsAre("b:Ping", "a:Ping", "c:Ping"));

  heard.clear();
  registry().RemoveView(a);
  engine->Destroy(c);  // a view on its way out hears nothing more
  registry().NotifyViews({"Pong", {}});
  EXPECT_THAT(heard, ElementsAre("b:Pong"));
  // The step really deletes c. The registry must have dropped it by then, or the next message
  // would reach a dead object.
  engine->Step(0.0);
  registry().NotifyViews({"Again", {}});
  EXPECT_THAT(heard, ElementsAre("b:Pong", "b:Again"));
}

TEST_F(ManagerRegistryTest, FrameworkComponentKeepsItsLookupWhileTheManagerLives) {
  engine->CreateObject("GameManager");
  CoinManager* coins = registry().AddManager<CoinManager>("Coins");
  ASSERT_NE(coins, nullptr);
  View& user = engine->CreateObject("user").AddComponent<View>();
  EXPECT_EQ(&user.registry(), &registry());
  EXPECT_EQ(user.ManagerByName("Nope"), nullptr);
  // This successful lookup fills the component's cache, which the following steps depend on.
  EXPECT_EQ(user.ManagerByName<CoinManager>("Coins"), coins);

  // The cached lookup does not ask the registry again...
  registry().RemoveManager("Coins");
  EXPECT_EQ(user.ManagerByName("Coins"), coins);

  // ...until the cached manager is gone: then the registry's current one is used.
  engine->Destroy(*coins);
  engine->Step(0.0);
  // The cached manager is dead and the name is no longer registered, so the fresh lookup finds
  // nothing.
  EXPECT_EQ(user.ManagerByName("Coins"), nullptr);
  CoinManager* replacement = registry().AddManager<CoinManager>("Coins");
  ASSERT_NE(replacement, nullptr);
  // The earlier null result was not kept: a manager registered later under the same name is found.
  EXPECT_EQ(user.ManagerByName("Coins"), replacement);
}

}  // namespace
}  // namespace engine::testing
