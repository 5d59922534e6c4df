/*
 * Checks that an application view receives the messages sent through the manager registry without
 * being added by hand, remembers the last one with a count, and logs each at Info level.
 * Destroying its object ends this, and a new view starts counting from zero.
 */
#include "platform/framework/app_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/manager_registry.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;

TEST(AppViewTest, HearsFrameworkMessagesWhileItLives) {
  TestEngine engine;
  std::vector<std::string> info;
  engine->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    if (level == LogLevel::Info) info.push_back(message);
  });
  ManagerRegistry& registry = engine->Service<ManagerRegistry>();
  AppView& view = engine->CreateObject(AppView::kObjectName).AddComponent<AppView>();
  EXPECT_EQ(view.lastMessage(), "");
  EXPECT_EQ(view.messageCount(), 0);

  registry.NotifyViews({"Launch", {}});
  registry.NotifyViews({"DispatchMessage", {}});
  EXPECT_EQ(view.lastMessage(), "DispatchMessage");
  EXPECT_EQ(view.messageCount(), 2);
  EXPECT_THAT(info, ElementsAre("application view heard 'Launch'",
                                "application view heard 'DispatchMessage'"));

  // Gone from the views once destroyed; a new view is heard alone.
  engine->Destroy(view.sceneObject());
  // Destroy takes effect when a frame runs, so one step of zero length is needed before the old
  // view is gone.
  engine->Step(0.0);
  AppView& next = engine->CreateObject(AppView::kObjectName).AddComponent<AppView>();
  // Clearing the log first means a leftover old view would show up as a second line.
  info.clear();
  registry.NotifyViews({"Again", {}});
  EXPECT_EQ(next.messageCount(), 1);
  EXPECT_THAT(info, ElementsAre("application view heard 'Again'"));
}

}  // namespace
}  // namespace engine::testing
