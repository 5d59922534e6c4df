// The script layer's stand-in managers as the startup relies on them today (the script host
// has its own suite).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/resource_manager.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;
using ::testing::ElementsAre;

class ScriptStandInsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          lines.push_back(std::string(engine::LogLevelName(level)) + ": " + message);
        });
  }

  std::vector<std::string> lines;
  TestEngine engine;
};

TEST_F(ScriptStandInsTest, TheResourceManagerIsReadyOnTheNextFrameAndCallsBackOnce) {
  auto& resources = engine->CreateObject("GameManager").AddComponent<ResourceManager>();
  int calls = 0;
  resources.Initialize("StreamingAssets", [&] { ++calls; });
  EXPECT_FALSE(resources.IsInitialized());
  engine->Step(0.1);
  EXPECT_TRUE(resources.IsInitialized());
  engine->Step(0.1);
  EXPECT_EQ(calls, 1);
  resources.OnApplicationQuit();
  EXPECT_TRUE(lines.empty());

  resources.Initialize("", [&] { ++calls; });
  engine->Step(0.1);
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(lines, ElementsAre("error: ResourceManager: no manifest bundle named to initialise "
                                 "from"));
}

}  // namespace
