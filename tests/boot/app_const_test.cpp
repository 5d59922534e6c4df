#include "common/app_const.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/settings.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

engine::Settings Make(nlohmann::json root) {
  return engine::Settings::FromJson(std::move(root), "settings.json");
}

class AppConstTest : public ::testing::Test {
 protected:
  // Every test starts and ends with the built-in values.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  void Reset() { AppConst::Configure(Make(nlohmann::json::object()), engine->application()); }

  TestEngine engine;
};

TEST_F(AppConstTest, TakesTheServersAndTheIdFromTheSettings) {
  AppConst::HTTP_SERVER_IP = "http://elsewhere/";
  AppConst::Configure(Make({{"server",
                             {{"releaseUrl", "https://game.example/"},
                              {"testUrl", "http://test.example:8001/"},
                              {"webUrl", "http://127.0.0.1:8000/StreamingAssets/"}}},
                            {"appId", "42"}}),
                      engine->application());
  EXPECT_EQ(AppConst::HTTP_SERVER_IP, "https://game.example/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_RELEASE, "https://game.example/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_DEV, "https://game.example/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_TEST, "http://test.example:8001/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_PRE_RELEASE, "http://test.example:8001/");
  EXPECT_EQ(AppConst::WebUrl, "http://127.0.0.1:8000/StreamingAssets/");
  EXPECT_EQ(AppConst::APPID, "42");
  EXPECT_EQ(AppConst::FrameworkRoot(), engine->application().dataPath() + "/MyPlugins/Tessel");
  EXPECT_TRUE(AppConst::DebugMode());

  // Missing keys take the built-in values.
  AppConst::Configure(Make(nlohmann::json::object()), engine->application());
  EXPECT_EQ(AppConst::HTTP_SERVER_IP, "http://127.0.0.1:8000/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_TEST, "http://127.0.0.1:8001/");
  EXPECT_EQ(AppConst::APPID, "0");
  ASSERT_EQ(AppConst::DecompressStr.size(), 9u);
  EXPECT_EQ(AppConst::DecompressStr.front(), "Downloading assets...");
  EXPECT_EQ(AppConst::DecompressStr.back(), "Polishing slots...");
}

TEST(AppConstPlatform, DebugModeIsNeverOnAPhone) {
  engine::EngineConfig config;
  config.application.platform = engine::Platform::Android;
  TestEngine phone(config);
  AppConst::Configure(Make(nlohmann::json::object()), phone->application());
  EXPECT_TRUE(AppConst::debugMode);
  EXPECT_FALSE(AppConst::DebugMode());
  TestEngine desktop;
  AppConst::Configure(Make(nlohmann::json::object()), desktop->application());
  EXPECT_TRUE(AppConst::DebugMode());
  // The settings can turn it off on a desktop, which then runs the device paths.
  AppConst::Configure(Make({{"debugMode", false}}), desktop->application());
  EXPECT_FALSE(AppConst::debugMode);
  EXPECT_FALSE(AppConst::DebugMode());
  AppConst::Configure(Make(nlohmann::json::object()), desktop->application());
  EXPECT_TRUE(AppConst::debugMode);
}

struct BadServer {
  const char* key;
  nlohmann::json value;
};

void PrintTo(const BadServer& c, std::ostream* os) {
  *os << c.key << " " << c.value.dump();
}

class AppConstBadServer : public AppConstTest, public ::testing::WithParamInterface<BadServer> {};

TEST_P(AppConstBadServer, IsASettingsErrorNamingTheKeyAndNothingChanges) {
  const BadServer& bad = GetParam();
  nlohmann::json root = {{"server", {{"releaseUrl", "http://good.example/"}}}};
  root["server"][bad.key] = bad.value;
  try {
    AppConst::Configure(Make(root), engine->application());
    FAIL() << "accepted " << bad.value;
  } catch (const engine::SettingsError& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr("settings.json: key 'server."), HasSubstr(bad.key)));
    // The value is left out: it may carry credentials.
    if (bad.value.is_string() && !bad.value.get<std::string>().empty()) {
      EXPECT_THAT(e.what(), Not(HasSubstr(bad.value.get<std::string>())));
    }
  }
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_RELEASE, "http://127.0.0.1:8000/");
}

INSTANTIATE_TEST_SUITE_P(Cases, AppConstBadServer,
                         ::testing::Values(BadServer{"releaseUrl", "ftp://game.example/"},
                                           BadServer{"releaseUrl", "http://game.example"},
                                           BadServer{"testUrl", "http:///"},
                                           BadServer{"testUrl", ""},
                                           BadServer{"webUrl", "http://user:s3cret@game example/"},
                                           BadServer{"webUrl", "StreamingAssets/"},
                                           BadServer{"releaseUrl", 8000}),
                         engine::testing::PrintedCaseName());

TEST_F(AppConstTest, AServerValueThatIsNotAnObjectIsRefused) {
  EXPECT_THROW(
      AppConst::Configure(Make({{"server", "http://game.example/"}}), engine->application()),
      engine::SettingsError);
}

}  // namespace
