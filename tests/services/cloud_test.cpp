// Analytics, remote configuration and messaging through CloudServicesHelper on the desktop
// stand-in, against the local game server: events survive a server that is down and a restart,
// and arrive once; the initialisation sequence and its failures.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/app_const.h"
#include "platform/sdk/desktop_cloud_services.h"
#include "platform/sdk/desktop_side_services.h"
#include "services/attribution_helper.h"
#include "services/cloud_services_helper.h"
#include "services/sdk_util.h"
#include "services_fixture.h"

namespace {

using services_testing::LocalGameServer;
using services_testing::ServicesFixture;

// One run of the game with the desktop cloud services installed. sdk is a borrowed pointer into
// f's engine and is valid only while this object lives. Tests that need what an earlier run left
// on disk give both runs the same dataRoot.
struct Cloud {
  Cloud(LocalGameServer& server, const std::string& settings,
        engine::Platform platform = engine::Platform::Android,
        const std::filesystem::path& dataRoot = {})
      : f(settings, platform, dataRoot) {
    // Install has to come before the lookup below, and the downcast relies on it having registered
    // a DesktopCloudServices under the CloudServices interface.
    engine::DesktopCloudServices::Install(f.engine(), f.settings(), server.BaseUrl());
    sdk =
        static_cast<engine::DesktopCloudServices*>(f.engine().FindService<engine::CloudServices>());
  }
  ServicesFixture f;
  engine::DesktopCloudServices* sdk = nullptr;
};

// A line without a name yields "" instead of throwing, so a malformed line shows up as a mismatch
// in the comparison.
std::vector<std::string> Names(const std::vector<nlohmann::json>& lines) {
  std::vector<std::string> names;
  for (const nlohmann::json& line : lines) names.push_back(line.value("name", ""));
  return names;
}

TEST(CloudTest, EventsWaitWhileTheServerIsDownSurviveARestartAndArriveOnce) {
  LocalGameServer server;
  engine::testing::TempDir root;
  // Three events against a batch size of 2 need two batches, and the retry delay of 3 s is the one
  // the log line below quotes.
  const std::string settings =
      R"({"services": {"analytics": {"batchSize": 2, "flushSeconds": 1, "retrySeconds": 3}}})";
  // Stopped before the first run starts, so that run cannot deliver anything. The server object
  // itself lives on, and its address is still read by Cloud.
  server.Stop();
  {
    // The end of this scope destroys the engine and stands for the game closing. root is declared
    // outside, so the queue file outlives it.
    Cloud c(server, settings, engine::Platform::Android, root.path());
    engine::Engine& e = c.f.engine();
    CloudServicesHelper::TrackEvent(e, "level_up",
                                    std::map<std::string, std::string>{{"level", "3"}});
    CloudServicesHelper::SetUserProperty(e, "vip", "1");
    CloudServicesHelper::TrackEvent_reward_video(e);
    // Tried and refused: the batch stays queued and on disk.
    ASSERT_TRUE(c.f.RunUntil([&] { return c.f.LogCount("trying again in 3 s") > 0; }));
    // One entry for each of the three calls above: the refused attempt removed nothing, and a user
    // property is queued like an event.
    EXPECT_EQ(c.sdk->queued(), 3u);
    EXPECT_TRUE(std::filesystem::exists(c.sdk->queueFile()));
  }
  EXPECT_TRUE(server.AnalyticsLines().empty());
  server.Start();
  {
    // The next run sends what the last one left, in batches of two.
    Cloud c(server, settings, engine::Platform::Android, root.path());
    // An empty queue alone is not enough to stop on, so the wait also asks that no request is
    // under way.
    ASSERT_TRUE(c.f.RunUntil([&] { return c.sdk->queued() == 0 && !c.sdk->sending(); }))
        << c.f.LogText();
    // Five more seconds outlast both the flush interval of 1 s and the retry delay of 3 s, so a
    // batch sent twice would show in the line count.
    c.f.Run(5.0);
  }
  const std::vector<nlohmann::json> lines = server.AnalyticsLines();
  ASSERT_EQ(lines.size(), 3u);
  // Order holds across batches and across the restart: the first two come in one batch and the
  // third in the next.
  EXPECT_EQ(Names(lines), (std::vector<std::string>{"level_up", "vip", "reward_video"}));
  EXPECT_EQ(lines[0]["params"]["level"], "3");
  EXPECT_EQ(lines[1]["kind"], "userProperty");
  EXPECT_EQ(lines[1]["value"], "1");
  // The set drops repeats, so a size of 3 means that each line has an id of its own.
  std::set<std::string> ids;
  for (const auto& line : lines) ids.insert(line["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 3u);
}

TEST(CloudTest, ServerThatComesBackWhileTheGameRunsGetsTheQueuedEvents) {
  LocalGameServer server;
  Cloud c(server, R"({"services": {"analytics": {"flushSeconds": 0.5, "retrySeconds": 2}}})");
  engine::Engine& e = c.f.engine();
  // Stopped only after the services are installed. Unlike the restart test, one engine sees both
  // the outage and the recovery.
  server.Stop();
  SdkUtil::Revenue(e, "iap_buy", "1", "0.99", "USD");
  ASSERT_TRUE(c.f.RunUntil([&] { return c.f.LogCount("trying again") > 0; }));
  server.Start();
  ASSERT_TRUE(c.f.RunUntil([&] { return c.sdk->queued() == 0 && !c.sdk->sending(); }));
  const auto lines = server.AnalyticsLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["name"], "iap_buy");
  // Compares the whole object, so an extra key fails too. The amounts stay strings, exactly as
  // passed to Revenue.
  EXPECT_EQ(lines[0]["params"],
            (nlohmann::json{{"count", "1"}, {"money", "0.99"}, {"currency", "USD"}}));
}

TEST(CloudTest, DesktopRunsSendNoEventsUnlessQaAsksForThem) {
  LocalGameServer server;
  {
    Cloud c(server, R"({"services": {"analytics": {"flushSeconds": 0}}})",
            engine::Platform::DesktopPlayer);
    CloudServicesHelper::TrackEvent(c.f.engine(), "ignored", std::nullopt);
    // Read right after the call with no engine step between, so a zero means the event was turned
    // away at the door and not that it was already sent.
    EXPECT_EQ(c.sdk->queued(), 0u);
  }
  {
    Cloud c(server, R"({"services": {"analytics": {"flushSeconds": 0, "desktopEvents": true}}})",
            engine::Platform::DesktopPlayer);
    CloudServicesHelper::TrackEvent(c.f.engine(), "kept", std::map<std::string, std::string>{});
    EXPECT_EQ(c.sdk->queued(), 1u);
    ASSERT_TRUE(c.f.RunUntil([&] { return c.sdk->queued() == 0 && !c.sdk->sending(); }));
  }
  const auto lines = server.AnalyticsLines();
  // Both runs talk to the same server, so a single line also proves that the first run sent
  // nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["name"], "kept");
  EXPECT_TRUE(lines[0]["params"].empty());
}

TEST(CloudTest, InitialisationFetchesTheRemoteConfigOnceAndRegistersMessaging) {
  // One value is a string and the other a number; the reads below expect both as text, 2 becoming
  // "2".
  LocalGameServer server(nlohmann::json{{"coin_price", "5"}, {"bonus", 2}});
  Cloud c(server, R"({"services": {"cloud": {"token": "tok-123", "pushMessages": [
              {"afterSeconds": 1, "from": "qa", "messageId": "m1", "title": "Hi",
               "body": "Come back", "data": {"k": "v"}}]}}})");
  engine::Engine& e = c.f.engine();
  // The token is a static shared by every test in the process, so it is cleared here and again at
  // the end.
  AppConst::messagingToken = "";
  EXPECT_EQ(SdkUtil::CloudReadRemoteConfig(e, "coin_price"), "");
  CloudServicesHelper::CloudServicesInitAsync(e);
  // No step has run since the call, so the sequence cannot have finished and the value still reads
  // as empty.
  EXPECT_FALSE(CloudServicesHelper::IsCloudServicesInited(e));
  EXPECT_EQ(SdkUtil::CloudReadRemoteConfig(e, "coin_price"), "");
  ASSERT_TRUE(c.f.RunUntil([&] { return CloudServicesHelper::IsCloudServicesInited(e); }));
  EXPECT_EQ(SdkUtil::CloudReadRemoteConfig(e, "coin_price"), "5");
  EXPECT_EQ(SdkUtil::CloudReadRemoteConfig(e, "bonus"), "2");
  EXPECT_EQ(SdkUtil::CloudReadRemoteConfig(e, "missing"), "");
  EXPECT_TRUE(AttributionHelper::state(e).uninstallListener);
  // Long enough for the push message set to arrive after 1 s.
  c.f.Run(1.5);
  EXPECT_TRUE(CloudServicesHelper::state(e).add_listener_for_messaging);
  EXPECT_EQ(CloudServicesHelper::state(e).localDeviceToken, "tok-123");
  EXPECT_EQ(AppConst::messagingToken, "tok-123");
  EXPECT_EQ(c.f.LogCount("Message Title: Hi"), 1);
  EXPECT_EQ(c.f.LogCount("Message k :v"), 1);
  // The token itself is never written to the log.
  EXPECT_EQ(c.f.LogText().find("tok-123"), std::string::npos);
  CloudServicesHelper::Destroy(e);
  EXPECT_FALSE(CloudServicesHelper::state(e).add_listener_for_messaging);
  AppConst::messagingToken = "";
}

TEST(CloudTest, TokenRefreshReachesTheGameAndTheAttributionSdk) {
  LocalGameServer server;
  Cloud c(server, R"({"services": {"cloud": {"token": "first-token", "tokenRefreshSeconds": 2},
                                   "attribution": {"id": "install-77"}}})");
  engine::Engine& e = c.f.engine();
  // Attribution is set up before the cloud sequence, so that it is there to receive the first
  // token.
  engine::DesktopAttribution::Install(e, c.f.settings());
  AttributionHelper::Init(e);
  EXPECT_EQ(AppConst::attributionId, "install-77");
  EXPECT_EQ(c.f.LogText().find("install-77"), std::string::npos);
  CloudServicesHelper::CloudServicesInitAsync(e);
  ASSERT_TRUE(
      c.f.RunUntil([&] { return CloudServicesHelper::state(e).add_listener_for_messaging; }));
  // Half a second stays short of the refresh at 2 s, so the first token is still current; the 2 s
  // run further down passes it.
  c.f.Run(0.5);
  EXPECT_EQ(CloudServicesHelper::state(e).localDeviceToken, "first-token");
  auto* attribution =
      static_cast<engine::DesktopAttribution*>(e.FindService<engine::AttributionSdk>());
  EXPECT_EQ(attribution->uninstallToken(), "first-token");
  c.f.Run(2.0);
  const std::string refreshed = CloudServicesHelper::state(e).localDeviceToken;
  // The test does not fix the new token's text. It asks only that it differs, is not empty and is
  // the same in all three places.
  EXPECT_NE(refreshed, "first-token");
  EXPECT_FALSE(refreshed.empty());
  EXPECT_EQ(AppConst::messagingToken, refreshed);
  EXPECT_EQ(attribution->uninstallToken(), refreshed);
  EXPECT_EQ(c.f.LogText().find(refreshed), std::string::npos);
  AppConst::messagingToken = "";
  AppConst::attributionId = "";
}

TEST(CloudTest, FailedDependencyCheckFinishesAtOnceWithoutFetching) {
  // The server does hold coin_price, so the empty read below means it was not fetched, not that
  // the key is missing.
  LocalGameServer server(nlohmann::json{{"coin_price", "5"}});
  Cloud c(server, R"({"services": {"cloud": {"dependencies": "Missing"}}})");
  engine::Engine& e = c.f.engine();
  CloudServicesHelper::CloudServicesInitAsync(e);
  ASSERT_TRUE(c.f.RunUntil([&] { return CloudServicesHelper::IsCloudServicesInited(e); }));
  EXPECT_TRUE(c.f.LogHas("Missing", engine::LogLevel::Error));
  EXPECT_EQ(SdkUtil::CloudReadRemoteConfig(e, "coin_price"), "");
  // Gives a late registration or request time to appear before the checks that there was none.
  c.f.Run(1.0);
  EXPECT_FALSE(CloudServicesHelper::state(e).add_listener_for_messaging);
  EXPECT_EQ(server.log().find("Config/remote"), std::string::npos);
}

TEST(CloudTest, RemoteConfigFetchThatFailsStillFinishesTheSequence) {
  LocalGameServer server;
  server.Stop();
  Cloud c(server, "{}");
  engine::Engine& e = c.f.engine();
  CloudServicesHelper::CloudServicesInitAsync(e);
  // Inited means that the sequence has ended, not that it succeeded: the failed fetch leaves one
  // log line and empty values.
  ASSERT_TRUE(c.f.RunUntil([&] { return CloudServicesHelper::IsCloudServicesInited(e); }));
  EXPECT_EQ(SdkUtil::CloudReadRemoteConfig(e, "coin_price"), "");
  EXPECT_EQ(c.f.LogCount("remote configuration not fetched"), 1);
}

}  // namespace
