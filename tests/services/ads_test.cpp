// The ad bridge on the desktop ad stand-in: the always-loaded rule, the back-off on load
// failures, the events the script module SDK receives, and the placeholder ad.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/sdk/desktop_ad_service.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "services/my_ads.h"
#include "services_fixture.h"
#include "ui/timer_tools.h"

namespace {

using services_testing::ServicesFixture;
using Strings = std::vector<std::string>;

// Builds the whole settings document as JSON text. The argument is pasted in unquoted as the value
// of services.ads, so it must itself be a complete JSON value such as "{}"; the closing braces
// added after it end the services object and the root.
std::string AdSettings(const std::string& ads) {
  return R"({"ads": {"sdkKey": "test-key", "interstitialUnit": "00000000000000a1",
                     "rewardedUnit": "00000000000000b2", "bannerUnit": "00000000000000c3"},
             "services": {"ads": )" +
         ads + "}}";
}

struct AdsFixture {
  explicit AdsFixture(const std::string& ads, engine::Platform platform = engine::Platform::Android)
      : f(AdSettings(ads), platform) {
    // Install has to come before the lookup: the static_cast below is unchecked and holds only
    // because the service registered here is the desktop one.
    engine::DesktopAdService::Install(f.engine(), f.settings());
    sdk = static_cast<engine::DesktopAdService*>(f.engine().FindService<engine::AdService>());
    // The retry delays run on this timer, so it must be initialised before a test expects a failed
    // load to be asked for again.
    Com::Zq::Utils::TimerTools::Instance(f.engine())->InitTimerTools();
  }
  ServicesFixture f;
  // Borrowed from the engine inside f, so it must not be used after the fixture is gone.
  engine::DesktopAdService* sdk = nullptr;
};

// The delay is two to the power of the attempt, capped at attempt 6: attempt 7 would give 128 but
// stays at 64, and 20 checks that the cap holds far beyond it. Exact float comparison is fine here
// since powers of two are represented exactly.
TEST(AdsTest, RetryDelayDoublesFromTwoSecondsAndStaysAtSixtyFour) {
  const std::vector<std::pair<int, float>> cases = {
      {1, 2.0f}, {2, 4.0f}, {3, 8.0f}, {4, 16.0f}, {5, 32.0f}, {6, 64.0f}, {7, 64.0f}, {20, 64.0f}};
  for (const auto& [attempt, seconds] : cases) {
    EXPECT_EQ(MyAds::RetryDelay(attempt), seconds) << "attempt " << attempt;
  }
}

// Three failures wait 2, 4 and 8 s; a success resets the counter and the next failure waits 2 s.
TEST(AdsTest, InterstitialLoadFailuresBackOffAndASuccessResetsTheSchedule) {
  // Load outcomes are used up in list order, one per load: three failures, one fill, then the
  // failure that follows the show.
  AdsFixture a(R"({"interstitial": {"load": ["NoFill", "NoFill", "NetworkError", "fill", "NoFill"],
                                    "loadSeconds": 0, "showSeconds": 0.5},
                   "rewarded": {"loadSeconds": 0}})");
  engine::Engine& e = a.f.engine();
  MyAds::Init(e, "player-1");
  std::vector<double> loadTimes;
  int seen = 0;
  // The waits add up to 2 + 4 + 8 + 2 = 16 s plus the 0.5 s show, and 1000 steps of 0.05 s give 50
  // s, so the bound only stops a run in which reloads never come.
  for (int i = 0; i < 1000 && loadTimes.size() < 6; ++i) {
    e.Step(0.05);
    const int asked = a.sdk->loadsAsked(false);
    // The count of loads asked rises in the frame in which a load starts, so the engine time after
    // that step serves as the load's timestamp.
    if (asked > seen) {
      seen = asked;
      loadTimes.push_back(e.time().time());
    }
    // The success is reported; the reload after a show is not part of this test.
    if (loadTimes.size() == 4 && MyAds::IsLoadedAdI(e)) {
      EXPECT_EQ(MyAds::state(e).interstitialRetryAttempt, 0);
      // A show starts the next load; its outcome is the fifth entry, a failure.
      MyAds::ShowAdI(e);
    }
  }
  // Must be fatal, because the checks below index up to loadTimes[5].
  ASSERT_EQ(loadTimes.size(), 6u) << a.f.LogText();
  // Each failure arrives one frame after its load; the reload waits the delay on the timer.
  const std::vector<double> waits = {2.0, 4.0, 8.0};
  for (std::size_t k = 0; k < waits.size(); ++k) {
    // With 0.05 s frames, the tolerance accepts a gap from the bare delay up to two frames more,
    // so 2 s may measure as 2.0 to 2.1.
    EXPECT_NEAR(loadTimes[k + 1] - loadTimes[k], waits[k] + 0.05, 0.051) << "reload " << k + 1;
  }
  EXPECT_NEAR(loadTimes[5] - loadTimes[4], 2.0 + 0.05, 0.051) << "first failure after a success";
  // The loop stops in the frame that asks for the sixth load, before its outcome arrives, so just
  // the fifth load's failure is counted since the reset.
  EXPECT_EQ(MyAds::state(e).interstitialRetryAttempt, 1);
  EXPECT_EQ(a.f.LogCount("Interstitial failed to load with error code: NoFill"), 3);
  EXPECT_EQ(a.f.LogCount("Interstitial failed to load with error code: NetworkError"), 1);
  const Strings calls = a.f.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SDK.OnAdILoaded"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SDK.OnAdIShown"), 1);
}

TEST(AdsTest, SevenFailuresInARowAllWaitSixtyFourSecondsFromTheSixth) {
  // The single list entry keeps applying once it is used, so every rewarded load fails.
  AdsFixture a(R"({"rewarded": {"load": ["NoFill"], "loadSeconds": 0},
                   "interstitial": {"loadSeconds": 0}})");
  engine::Engine& e = a.f.engine();
  MyAds::Init(e, "player-1");
  std::vector<double> loadTimes;
  int seen = 0;
  // The eight waits total 254 s; 6000 steps of 0.1 s allow 600 s.
  for (int i = 0; i < 6000 && loadTimes.size() < 9; ++i) {
    e.Step(0.1);
    if (a.sdk->loadsAsked(true) > seen) {
      seen = a.sdk->loadsAsked(true);
      loadTimes.push_back(e.time().time());
    }
  }
  ASSERT_EQ(loadTimes.size(), 9u);
  const std::vector<double> waits = {2, 4, 8, 16, 32, 64, 64, 64};
  for (std::size_t k = 0; k < waits.size(); ++k) {
    EXPECT_NEAR(loadTimes[k + 1] - loadTimes[k], waits[k] + 0.1, 0.101) << "reload " << k + 1;
  }
  // Only the rewarded unit was reloaded: the interstitial loaded once and stayed ready.
  EXPECT_EQ(a.sdk->loadsAsked(false), 1);
  EXPECT_TRUE(MyAds::IsLoadedAdI(e));
  // Nine loads were asked for but the ninth has not reported yet, which leaves eight counted
  // failures.
  EXPECT_EQ(MyAds::state(e).rewardedRetryAttempt, 8);
}

struct RewardedCase {
  const char* outcome;
  // Expected calls from the show onwards; each list ends with the load event of the automatic
  // reload.
  Strings calls;  // after SDK.OnAdVLoaded
};

TEST(AdsTest, EachRewardedShowOutcomeReachesTheScriptsInOrderAndReloads) {
  const std::vector<RewardedCase> cases = {
      {"watched",
       {"SDK.OnAdVShown", "SDK.OnAdVReceivedReward", "SDK.OnAdVClosed", "SDK.OnAdVLoaded"}},
      {"clicked",
       {"SDK.OnAdVShown", "SDK.OnAdVClick", "SDK.OnAdVReceivedReward", "SDK.OnAdVClosed",
        "SDK.OnAdVLoaded"}},
      {"skipped", {"SDK.OnAdVShown", "SDK.OnAdVClosed", "SDK.OnAdVLoaded"}},
      {"displayFailed", {"SDK.OnAdVFaildToShow", "SDK.OnAdVLoaded"}},
  };
  for (const RewardedCase& c : cases) {
    SCOPED_TRACE(c.outcome);
    AdsFixture a(std::string(R"({"rewarded": {"show": [")") + c.outcome +
                 R"("], "showSeconds": 3, "loadSeconds": 0.5}})");
    engine::Engine& e = a.f.engine();
    MyAds::Init(e, "player-1");
    ASSERT_TRUE(a.f.RunUntil([&] { return MyAds::IsLoadedAdV(e); }));
    // Drops the events of the first load, so the list compared below begins with the show.
    a.f.ClearCalls();
    MyAds::ShowAdV(e);
    // Readiness is lost inside the show call itself, before any frame runs.
    EXPECT_FALSE(MyAds::IsLoadedAdV(e));
    a.f.Run(0.2);
    // A display failure never puts up a placeholder, so there is none to inspect 0.2 s in.
    if (std::string(c.outcome) != "displayFailed") {
      engine::SceneObject* placeholder = a.sdk->placeholder();
      ASSERT_NE(placeholder, nullptr);
      EXPECT_EQ(placeholder->GetComponentInChildren<engine::Text>() != nullptr, true);
    }
    // Together with the 0.2 s above this makes 4.2 s, enough for the 3 s show and the 0.5 s
    // reload.
    a.f.Run(4.0);
    EXPECT_EQ(a.sdk->placeholder(), nullptr);
    EXPECT_EQ(a.f.Calls("SDK.OnAdV"), c.calls);
    EXPECT_TRUE(MyAds::IsLoadedAdV(e));
  }
}

TEST(AdsTest, ClosingThePlaceholderEarlySkipsTheReward) {
  AdsFixture a(R"({"rewarded": {"showSeconds": 5, "loadSeconds": 0}})");
  engine::Engine& e = a.f.engine();
  MyAds::Init(e, "player-1");
  ASSERT_TRUE(a.f.RunUntil([&] { return MyAds::IsLoadedAdV(e); }));
  a.f.ClearCalls();
  MyAds::ShowAdV(e);
  a.f.Run(1.2);
  ASSERT_NE(a.sdk->placeholder(), nullptr);
  auto* countdown = a.sdk->placeholder()->transform().Find("Countdown");
  ASSERT_NE(countdown, nullptr);
  // After 1.2 s of a 5 s ad, 3.8 s remain, displayed as the whole number 4.
  EXPECT_EQ(countdown->sceneObject().GetComponent<engine::Text>()->text, "4");
  EXPECT_TRUE(a.sdk->PressClose());
  // Loading takes 0 s here, so 0.3 s covers both the close and the reload event.
  a.f.Run(0.3);
  EXPECT_EQ(a.f.Calls("SDK.OnAdV"),
            (Strings{"SDK.OnAdVShown", "SDK.OnAdVClosed", "SDK.OnAdVLoaded"}));
}

TEST(AdsTest, WithCloseByButtonTheAdWaitsForItsButtonAndThenRewards) {
  AdsFixture a(R"({"rewarded": {"showSeconds": 2, "loadSeconds": 0}, "closeWithButton": true})");
  engine::Engine& e = a.f.engine();
  MyAds::Init(e, "player-1");
  ASSERT_TRUE(a.f.RunUntil([&] { return MyAds::IsLoadedAdV(e); }));
  a.f.ClearCalls();
  MyAds::ShowAdV(e);
  // Five times the 2 s show length: with closeWithButton set, running out of time does not close
  // the ad.
  a.f.Run(10.0);
  ASSERT_NE(a.sdk->placeholder(), nullptr);
  auto* close = a.sdk->placeholder()->transform().Find("Close");
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->sceneObject().GetComponent<engine::Button>()->Click());
  a.f.Run(0.3);
  EXPECT_EQ(a.sdk->placeholder(), nullptr);
  EXPECT_EQ(a.f.Calls("SDK.OnAdV"), (Strings{"SDK.OnAdVShown", "SDK.OnAdVReceivedReward",
                                             "SDK.OnAdVClosed", "SDK.OnAdVLoaded"}));
}

TEST(AdsTest, ShowingWithNothingReadyLogsAndReportsNothing) {
  AdsFixture a(R"({"rewarded": {"load": ["NoFill"], "loadSeconds": 0},
                   "interstitial": {"load": ["NoFill"], "loadSeconds": 0}})");
  engine::Engine& e = a.f.engine();
  MyAds::Init(e, "player-1");
  // Long enough for both first loads to fail, yet short of the 2 s retry, so no reload falls
  // inside the test's 1 s in total.
  a.f.Run(0.5);
  a.f.ClearCalls();
  MyAds::ShowAdV(e);
  MyAds::ShowAdI(e);
  a.f.Run(0.5);
  EXPECT_TRUE(a.f.Calls().empty());
  // One line for each of the two show calls.
  EXPECT_EQ(a.f.LogCount("Ad not ready"), 2);
  EXPECT_TRUE(a.f.LogHas("Ad not ready", engine::LogLevel::Error));
}

// Init is not called here, so the preload calls themselves start the loads. True means a load was
// started; false means none was needed or the platform refused it.
TEST(AdsTest, PreloadAnswersByReadinessAndPlatform) {
  {
    AdsFixture a(R"({"rewarded": {"loadSeconds": 0}, "interstitial": {"loadSeconds": 0}})");
    engine::Engine& e = a.f.engine();
    EXPECT_TRUE(MyAds::PreLoadAdV(e));  // nothing ready: a load starts
    EXPECT_EQ(a.sdk->loadsAsked(true), 1);
    a.f.Run(0.2);
    ASSERT_TRUE(MyAds::IsLoadedAdV(e));
    EXPECT_FALSE(MyAds::PreLoadAdV(e));
    EXPECT_EQ(a.sdk->loadsAsked(true), 1);
    EXPECT_TRUE(MyAds::PreLoadAdI(e));
  }
  {
    AdsFixture a("{}", engine::Platform::DesktopPlayer);
    EXPECT_FALSE(MyAds::PreLoadAdI(a.f.engine()));
    EXPECT_EQ(a.sdk->loadsAsked(false), 0);
    // The rewarded preload has no platform test.
    EXPECT_TRUE(MyAds::PreLoadAdV(a.f.engine()));
  }
}

TEST(AdsTest, InterstitialCloseIsNotReportedButReloadsAndDisplayFailureIsReported) {
  // The two outcomes go to the two shows in order: the first closes normally, the second fails to
  // display.
  AdsFixture a(R"({"interstitial": {"show": ["closed", "displayFailed"], "showSeconds": 1,
                                    "loadSeconds": 0}})");
  engine::Engine& e = a.f.engine();
  MyAds::Init(e, "player-1");
  ASSERT_TRUE(a.f.RunUntil([&] { return MyAds::IsLoadedAdI(e); }));
  a.f.ClearCalls();
  MyAds::ShowAdI(e);
  a.f.Run(1.5);
  EXPECT_EQ(a.f.Calls("SDK.OnAdI"), (Strings{"SDK.OnAdIShown", "SDK.OnAdILoaded"}));
  EXPECT_EQ(a.f.LogCount("Interstitial dismissed"), 1);
  a.f.ClearCalls();
  MyAds::ShowAdI(e);
  a.f.Run(0.5);
  // A display failure reaches the scripts as SDK.OnAdIDismiss, whereas the normal close above
  // produced only a log line. Both paths reload.
  EXPECT_EQ(a.f.Calls("SDK.OnAdI"), (Strings{"SDK.OnAdIDismiss", "SDK.OnAdILoaded"}));
  EXPECT_EQ(a.f.LogCount("Interstitial failed to display with error code: DisplayFailed"), 1);
}

TEST(AdsTest, BannerShowsAndHidesOnPhonesAndItsLoadFailureIsNotRetried) {
  {
    AdsFixture a(R"({"banner": {"load": ["NoFill"], "loadSeconds": 0}})");
    engine::Engine& e = a.f.engine();
    MyAds::Init(e, "player-1");
    a.f.Run(0.2);
    a.f.ClearCalls();
    MyAds::CreateBanner(e);
    // Longer than the 2 s first back-off of the other ad kinds, so a retry would show up as a
    // second SDK.OnBannerFailed.
    a.f.Run(5.0);
    EXPECT_EQ(a.f.Calls("SDK.OnBanner"), (Strings{"SDK.OnBannerFailed"}));
    EXPECT_EQ(a.f.LogCount("Banner ad failed to load with error code: NoFill"), 1);
  }
  {
    AdsFixture a(R"({"banner": {"loadSeconds": 0}})");
    engine::Engine& e = a.f.engine();
    MyAds::Init(e, "player-1");
    a.f.Run(0.2);
    a.f.ClearCalls();
    MyAds::CreateBanner(e);
    MyAds::ShowBanner(e);
    // Checked before any frame runs: showing takes effect at once and does not wait for the load
    // event.
    EXPECT_TRUE(MyAds::state(e).isBannerShowing);
    EXPECT_TRUE(a.sdk->bannerVisible());
    a.f.Run(0.2);
    EXPECT_EQ(a.f.Calls("SDK.OnBanner"), (Strings{"SDK.OnBannerLoad"}));
    // A tap on the strip is a click on the banner.
    auto* strip = a.sdk->banner()->transform().Find("Strip");
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->sceneObject().GetComponent<engine::Button>()->Click());
    a.f.Run(0.2);
    // Clicks use the SDK.OnAdBanner names, which the SDK.OnBanner filter above does not pick up.
    EXPECT_EQ(a.f.Calls("SDK.OnAdBanner"), (Strings{"SDK.OnAdBannerClick"}));
    MyAds::HideBanner(e);
    EXPECT_FALSE(MyAds::state(e).isBannerShowing);
    EXPECT_FALSE(a.sdk->bannerVisible());
  }
  {
    AdsFixture a("{}", engine::Platform::DesktopPlayer);
    MyAds::CreateBanner(a.f.engine());
    MyAds::ShowBanner(a.f.engine());
    EXPECT_FALSE(MyAds::state(a.f.engine()).isBannerShowing);
    // On a desktop player CreateBanner builds no banner object at all, rather than a hidden one.
    EXPECT_EQ(a.sdk->banner(), nullptr);
  }
}

TEST(AdsTest, StandInRefusesMalformedOutcomeSettings) {
  ServicesFixture f(R"({"services": {"ads": {"rewarded": {"show": ["maybe"]}}}})");
  EXPECT_THROW(engine::DesktopAdService(f.engine(), f.settings()), engine::SettingsError);
  ServicesFixture g(R"({"services": {"ads": {"interstitial": {"loadSeconds": -1}}}})");
  EXPECT_THROW(engine::DesktopAdService(g.engine(), g.settings()), engine::SettingsError);
}

}  // namespace
