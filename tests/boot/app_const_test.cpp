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
  void Reset() { AppConst::Configure(Make(nlohmann::json::object()), *engine); }

  TestEngine engine;
};

TEST_F(AppConstTest, TakesTheServersAndTheIdFromTheSettings) {
  AppConst::HTTP_SERVER_IP = "http://elsewhere/";
  AppConst::Configure(Make({{"server",
                             {{"releaseUrl", "https://game.example/"},
                              {"testUrl", "http://test.example:8001/"},
                              {"webUrl", "http://127.0.0.1:8000/StreamingAssets/"}}},
                            {"appId", "42"}}),
                      *engine);
  EXPECT_EQ(AppConst::HTTP_SERVER_IP, "https://game.example/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_RELEASE(*engine), "https://game.example/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_DEV(*engine), "https://game.example/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_TEST(*engine), "http://test.example:8001/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_PRE_RELEASE(*engine), "http://test.example:8001/");
  EXPECT_EQ(AppConst::WebUrl(*engine), "http://127.0.0.1:8000/StreamingAssets/");
  EXPECT_EQ(AppConst::APPID(*engine), "42");
  EXPECT_EQ(AppConst::FrameworkRoot(*engine),
            engine->application().dataPath() + "/MyPlugins/Tessel");
  EXPECT_TRUE(AppConst::DebugMode(*engine));

  // Missing keys take the built-in values.
  AppConst::Configure(Make(nlohmann::json::object()), *engine);
  EXPECT_EQ(AppConst::HTTP_SERVER_IP, "http://127.0.0.1:8000/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_TEST(*engine), "http://127.0.0.1:8001/");
  EXPECT_EQ(AppConst::APPID(*engine), "0");
  ASSERT_EQ(AppConst::DecompressStr.size(), 9u);
  EXPECT_EQ(AppConst::DecompressStr.front(), "Downloading assets...");
  EXPECT_EQ(AppConst::DecompressStr.back(), "Polishing slots...");
}

// The configuration belongs to the engine it was read for: a second engine keeps its own.
TEST(AppConstEngines, EachEngineKeepsItsOwnServersAndApplicationId) {
  TestEngine first;
  TestEngine second;
  AppConst::Configure(
      Make({{"server",
             {{"releaseUrl", "https://one.example/"}, {"testUrl", "https://one-test.example/"}}},
            {"appId", "7"}}),
      *first);
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_RELEASE(*first), "https://one.example/");
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_TEST(*first), "https://one-test.example/");
  EXPECT_EQ(AppConst::APPID(*first), "7");
  // Never configured: the built-in values.
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_RELEASE(*second), "http://127.0.0.1:8000/");
  EXPECT_EQ(AppConst::APPID(*second), "0");
  AppConst::Configure(Make({{"appId", "8"}}), *second);
  EXPECT_EQ(AppConst::APPID(*second), "8");
  EXPECT_EQ(AppConst::APPID(*first), "7");
  EXPECT_EQ(AppConst::FrameworkRoot(*first), first->application().dataPath() + "/MyPlugins/Tessel");
  EXPECT_EQ(AppConst::FrameworkRoot(*second),
            second->application().dataPath() + "/MyPlugins/Tessel");
  // Back to the built-in values for the tests that follow.
  AppConst::Configure(Make(nlohmann::json::object()), *second);
}

TEST(AppConstPlatform, DebugModeIsNeverOnAPhone) {
  engine::EngineConfig config;
  config.application.platform = engine::Platform::Android;
  TestEngine phone(config);
  AppConst::Configure(Make(nlohmann::json::object()), *phone);
  EXPECT_TRUE(AppConst::debugMode);
  EXPECT_FALSE(AppConst::DebugMode(*phone));
  TestEngine desktop;
  AppConst::Configure(Make(nlohmann::json::object()), *desktop);
  EXPECT_TRUE(AppConst::DebugMode(*desktop));
  // The settings can turn it off on a desktop, which then runs the device paths.
  AppConst::Configure(Make({{"debugMode", false}}), *desktop);
  EXPECT_FALSE(AppConst::debugMode);
  EXPECT_FALSE(AppConst::DebugMode(*desktop));
  AppConst::Configure(Make(nlohmann::json::object()), *desktop);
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
    AppConst::Configure(Make(root), *engine);
    FAIL() << "accepted " << bad.value;
  } catch (const engine::SettingsError& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr("settings.json: key 'server."), HasSubstr(bad.key)));
    // The value is left out: it may carry credentials.
    if (bad.value.is_string() && !bad.value.get<std::string>().empty()) {
      EXPECT_THAT(e.what(), Not(HasSubstr(bad.value.get<std::string>())));
    }
  }
  EXPECT_EQ(AppConst::HTTP_SERVER_IP_RELEASE(*engine), "http://127.0.0.1:8000/");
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
  EXPECT_THROW(AppConst::Configure(Make({{"server", "http://game.example/"}}), *engine),
               engine::SettingsError);
}

}  // namespace
