#pragma once

#include <string>

namespace engine {
class Engine;
class AdService;
}  // namespace engine

// The bridge between the scripts and the ad mediation service (engine::AdService): it starts
// the service with the player's user id, keeps one interstitial and one rewarded ad loaded,
// loads again after every show or failure (after a load failure with a back-off of 2, 4, 8, 16,
// 32 and then 64 seconds on the timer service) and reports the ad events to the script module
// `SDK` (SDK.OnAdVLoaded, SDK.OnAdVClosed, ...). Scripts reach it through SdkUtil.
//
// The bridge is static towards the scripts; its state is kept per engine (MyAds::State, an
// engine service), so two engines in one process each have their own. The SDK key and the three
// ad unit ids are build settings: "ads.sdkKey", "ads.interstitialUnit", "ads.rewardedUnit" and
// "ads.bannerUnit". The key is never logged. Main thread only.
class MyAds {
 public:
  MyAds() = delete;

  struct State {
    bool isBannerShowing = false;
    int interstitialRetryAttempt = 0;
    int rewardedRetryAttempt = 0;
    int loadADIFaildHandel = -1;
    int loadADVFaildHandel = -1;
    bool handlerRegistered = false;
    bool settingsRead = false;
    std::string sdkKey;
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    std::string bannerAdUnitId;
  };

  static void Init(engine::Engine& engine, const std::string& userId);
  static bool PreLoadAdI(engine::Engine& engine);
  static bool PreLoadAdV(engine::Engine& engine);
  static bool IsLoadedAdI(engine::Engine& engine);
  static bool IsLoadedAdV(engine::Engine& engine);
  static void ShowAdI(engine::Engine& engine);
  static void ShowAdV(engine::Engine& engine);
  static void CreateBanner(engine::Engine& engine);
  static void ShowBanner(engine::Engine& engine);
  static void HideBanner(engine::Engine& engine);
  static void DestroyBanner(engine::Engine& engine);

  // The delay in seconds before the reload after the n-th consecutive load failure (n from 1).
  static float RetryDelay(int attempt);

  // The engine's state (made on first use, with the ad unit ids read from the settings).
  static State& state(engine::Engine& engine);

 private:
  static void InitializeInterstitialAds(engine::Engine& engine);
  static void InitializeRewardedAds(engine::Engine& engine);
  static void InitializeBannerAds(engine::Engine& engine);
  static void LoadInterstitial(engine::Engine& engine);
  static void LoadRewardedAd(engine::Engine& engine);
  static void RetryLater(engine::Engine& engine, bool rewarded, const std::string& errorCode);
};
