/*
 * Runs interstitial, rewarded and banner ads over engine::AdService and reports their events to
 * the script module SDK. Init hands over the key and user id; the SDK's initialised callback then
 * installs the three handler sets, and the two full-screen kinds request their first ad at once.
 * After that the handlers keep the cycle going: a dismissed or undisplayable ad triggers the next
 * load, and a failed load goes through RetryLater, which waits longer as failures follow one
 * another, up to a cap. Unit ids, retry counters and timer handles live in the per-engine State.
 */
#include "services/my_ads.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/ad_service.h"
#include "services/script_events.h"
#include "ui/timer_tools.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

using engine::Engine;

bool IsPhone(Engine& engine) {
  const auto platform = engine.application().platform();
  return platform == engine::Platform::Android || platform == engine::Platform::IPhone;
}

// Callers must handle null; each lookup without a service writes the log line again.
engine::AdService* Sdk(Engine& engine) {
  auto* sdk = engine.FindService<engine::AdService>();
  if (sdk == nullptr) ENGINE_LOG_INFO(engine.log(), "no ad service: the ad bridge does nothing");
  return sdk;
}

// Script functions are called by name and without arguments, so the names must match those in the
// script module.
void Sdk_(Engine& engine, const char* function) {
  services_detail::CallScript(engine, "SDK", function);
}

}  // namespace

MyAds::State& MyAds::state(Engine& engine) {
  State& s = engine.Service<State>();
  // The settings are read on the first call only; later changes to them have no effect on this
  // State. The flag is set before the lookup, so a settings service missing at that moment leaves
  // the ids empty for good.
  if (!s.settingsRead) {
    s.settingsRead = true;
    if (const auto* settings = engine.FindService<engine::Settings>()) {
      s.sdkKey = settings->GetString("ads.sdkKey");
      s.interstitialAdUnitId = settings->GetString("ads.interstitialUnit");
      s.rewardedAdUnitId = settings->GetString("ads.rewardedUnit");
      s.bannerAdUnitId = settings->GetString("ads.bannerUnit");
    }
  }
  return s;
}

float MyAds::RetryDelay(int attempt) {
  // Doubles with each attempt and stops at 64: attempt 1 gives 2, attempt 3 gives 8, attempt 6 and
  // beyond give 64.
  return static_cast<float>(std::pow(2.0, std::min(6, attempt)));
}

void MyAds::Init(Engine& engine, const std::string& userId) {
  engine::AdService* sdk = Sdk(engine);
  if (sdk == nullptr) return;
  State& s = state(engine);
  if (s.sdkKey.empty())
    ENGINE_LOG_ERROR(engine.log(), "no ad SDK key in the settings (ads.sdkKey)");
  // Init may run again, for instance with another user id: key, id and Initialize are repeated,
  // but the handler is set once.
  if (!s.handlerRegistered) {
    s.handlerRegistered = true;
    // Set before Initialize below, so the callback is in place however soon the SDK reports back.
    sdk->SetInitializedHandler([&engine] {
      ENGINE_LOG_INFO(engine.log(), "ad SDK initialised");
      InitializeInterstitialAds(engine);
      InitializeRewardedAds(engine);
      InitializeBannerAds(engine);
    });
  }
  sdk->SetSdkKey(s.sdkKey);
  sdk->SetUserId(userId);
  sdk->Initialize();
}

void MyAds::InitializeInterstitialAds(Engine& engine) {
  engine::AdService* sdk = Sdk(engine);
  if (sdk == nullptr) return;
  engine::FullScreenAdHandlers h;
  h.loaded = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Interstitial loaded");
    // A success ends the run of failures, so the next failed load starts again from the shortest
    // delay.
    state(engine).interstitialRetryAttempt = 0;
    ENGINE_LOG_INFO(engine.log(), "interstitial ad load success");
    Sdk_(engine, "OnAdILoaded");
  };
  // The script is not told of a failed load; it hears of the ad when a retry succeeds.
  h.loadFailed = [&engine](const std::string&, const std::string& code) {
    RetryLater(engine, false, code);
  };
  h.displayFailed = [&engine](const std::string&, const std::string& code) {
    ENGINE_LOG_INFO(engine.log(), "Interstitial failed to display with error code: {}", code);
    // An ad that could not be shown is replaced straight away, without the retry delay, which
    // applies to failed loads.
    LoadInterstitial(engine);
    Sdk_(engine, "OnAdIDismiss");
  };
  h.displayed = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "interstitial ad displayed");
    Sdk_(engine, "OnAdIShown");
  };
  h.hidden = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Interstitial dismissed");
    // Requests the next ad as soon as this one closes, so that it may be ready by the next
    // ShowAdI.
    LoadInterstitial(engine);
  };
  h.revenuePaid = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Interstitial revenue paid");
  };
  // Handlers go in before the first load, so that its outcome is not missed.
  sdk->SetInterstitialHandlers(std::move(h));
  LoadInterstitial(engine);
}

// Follows the same pattern as the interstitial set, with its own counter and unit id, plus
// handlers for clicks and the reward.
void MyAds::InitializeRewardedAds(Engine& engine) {
  engine::AdService* sdk = Sdk(engine);
  if (sdk == nullptr) return;
  engine::FullScreenAdHandlers h;
  h.loaded = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Rewarded ad loaded");
    state(engine).rewardedRetryAttempt = 0;
    ENGINE_LOG_INFO(engine.log(), "rewarded ad load success");
    Sdk_(engine, "OnAdVLoaded");
  };
  h.loadFailed = [&engine](const std::string&, const std::string& code) {
    RetryLater(engine, true, code);
  };
  h.displayFailed = [&engine](const std::string&, const std::string& code) {
    ENGINE_LOG_INFO(engine.log(), "Rewarded ad failed to display with error code: {}", code);
    // The next load is requested before the script learns of the failure, so a script that asks
    // for an ad in reply finds the request already made.
    LoadRewardedAd(engine);
    ENGINE_LOG_INFO(engine.log(), "rewarded ad display failed");
    Sdk_(engine, "OnAdVFaildToShow");
  };
  h.displayed = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "rewarded ad display");
    Sdk_(engine, "OnAdVShown");
    ENGINE_LOG_INFO(engine.log(), "Rewarded ad displayed");
  };
  h.clicked = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Rewarded ad clicked");
    ENGINE_LOG_INFO(engine.log(), "rewarded ad click");
    Sdk_(engine, "OnAdVClick");
  };
  h.hidden = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Rewarded ad dismissed");
    LoadRewardedAd(engine);
    Sdk_(engine, "OnAdVClosed");
  };
  // Label and amount are logged but not passed on: the script learns that a reward was earned, not
  // how much.
  h.reward = [&engine](const std::string&, const std::string& label, int amount) {
    ENGINE_LOG_INFO(engine.log(), "Rewarded ad received reward");
    ENGINE_LOG_INFO(engine.log(), "rewarded ad reward: {} {}", label, amount);
    Sdk_(engine, "OnAdVReceivedReward");
  };
  h.revenuePaid = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Rewarded ad revenue paid");
  };
  sdk->SetRewardedHandlers(std::move(h));
  LoadRewardedAd(engine);
}

// Installs handlers without loading anything; the banner itself comes from CreateBanner. A failed
// banner load is reported to the script and gets no RetryLater.
void MyAds::InitializeBannerAds(Engine& engine) {
  engine::AdService* sdk = Sdk(engine);
  if (sdk == nullptr) return;
  engine::BannerAdHandlers h;
  h.loaded = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Banner ad loaded");
    Sdk_(engine, "OnBannerLoad");
  };
  h.loadFailed = [&engine](const std::string&, const std::string& code) {
    ENGINE_LOG_INFO(engine.log(), "Banner ad failed to load with error code: {}", code);
    Sdk_(engine, "OnBannerFailed");
  };
  h.clicked = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Banner ad clicked");
    ENGINE_LOG_INFO(engine.log(), "Banner点击事件");
    Sdk_(engine, "OnAdBannerClick");
  };
  h.revenuePaid = [&engine](const std::string&) {
    ENGINE_LOG_INFO(engine.log(), "Banner ad revenue paid");
  };
  sdk->SetBannerHandlers(std::move(h));
}

void MyAds::LoadInterstitial(Engine& engine) {
  if (engine::AdService* sdk = Sdk(engine))
    sdk->LoadInterstitial(state(engine).interstitialAdUnitId);
}

void MyAds::LoadRewardedAd(Engine& engine) {
  if (engine::AdService* sdk = Sdk(engine)) sdk->LoadRewarded(state(engine).rewardedAdUnitId);
}

void MyAds::RetryLater(Engine& engine, bool rewarded, const std::string& errorCode) {
  State& s = state(engine);
  // A reference into State, so the increment lasts across calls and the two ad kinds count
  // separately.
  int& attempt = rewarded ? s.rewardedRetryAttempt : s.interstitialRetryAttempt;
  // Raised before the delay is computed, so the first failure gives attempt 1 and a delay of 2.
  ++attempt;
  const float delay = RetryDelay(attempt);
  if (rewarded) {
    ENGINE_LOG_ERROR(engine.log(), "Rewarded ad failed to load with error code: {}", errorCode);
  } else {
    ENGINE_LOG_ERROR(engine.log(), "Interstitial failed to load with error code: {}", errorCode);
  }
  auto* timers = Com::Zq::Utils::TimerTools::Instance(engine);
  if (timers == nullptr) {
    ENGINE_LOG_ERROR(engine.log(), "no timer service: the ad reload is not scheduled");
    return;
  }
  // One handle per ad kind lets an interstitial and a rewarded retry wait at the same time.
  int& handle = rewarded ? s.loadADVFaildHandel : s.loadADIFaildHandel;
  // The handle is known only once AddAction returns, so the callback cannot capture it and reads
  // it from State when it fires.
  handle = timers->AddAction(
      [&engine, rewarded] {
        if (rewarded) {
          LoadRewardedAd(engine);
        } else {
          LoadInterstitial(engine);
        }
        State& st = state(engine);
        if (auto* t = Com::Zq::Utils::TimerTools::Instance(engine)) {
          t->RemoveAction(rewarded ? st.loadADVFaildHandel : st.loadADIFaildHandel);
        }
      },
      delay, false, "", false);
}

// True means that a load was requested, not that an ad is ready. False covers an ad that is
// already loaded, a missing service and a platform other than Android or iPhone.
bool MyAds::PreLoadAdI(Engine& engine) {
  if (!IsPhone(engine)) return false;
  engine::AdService* sdk = Sdk(engine);
  if (sdk == nullptr) return false;
  if (sdk->IsInterstitialReady(state(engine).interstitialAdUnitId)) return false;
  LoadInterstitial(engine);
  return true;
}

// Returns the same way as PreLoadAdI but has no platform check, so it also requests ads off the
// phone platforms.
bool MyAds::PreLoadAdV(Engine& engine) {
  engine::AdService* sdk = Sdk(engine);
  if (sdk == nullptr) return false;
  if (sdk->IsRewardedReady(state(engine).rewardedAdUnitId)) return false;
  LoadRewardedAd(engine);
  return true;
}

// A missing service reads as not loaded, which lets ShowAdI rely on this one check.
bool MyAds::IsLoadedAdI(Engine& engine) {
  engine::AdService* sdk = Sdk(engine);
  return sdk != nullptr && sdk->IsInterstitialReady(state(engine).interstitialAdUnitId);
}

bool MyAds::IsLoadedAdV(Engine& engine) {
  engine::AdService* sdk = Sdk(engine);
  return sdk != nullptr && sdk->IsRewardedReady(state(engine).rewardedAdUnitId);
}

void MyAds::ShowAdI(Engine& engine) {
  if (IsLoadedAdI(engine)) {
    ENGINE_LOG_ERROR(engine.log(), "InterstitialAdUnitId");
    // Sdk cannot be null here, as IsLoadedAdI has just found the service.
    Sdk(engine)->ShowInterstitial(state(engine).interstitialAdUnitId);
  } else {
    ENGINE_LOG_ERROR(engine.log(), "Ad not ready");
  }
}

void MyAds::ShowAdV(Engine& engine) {
  if (IsLoadedAdV(engine)) {
    // Showing returns nothing to the caller; the script follows the ad through the rewarded
    // handlers, from OnAdVShown to OnAdVClosed.
    Sdk(engine)->ShowRewarded(state(engine).rewardedAdUnitId);
  } else {
    ENGINE_LOG_ERROR(engine.log(), "Ad not ready");
  }
}

void MyAds::CreateBanner(Engine& engine) {
  if (!IsPhone(engine)) return;
  if (engine::AdService* sdk = Sdk(engine)) {
    // The reference stays valid across both calls because the string lives in State.
    const std::string& unit = state(engine).bannerAdUnitId;
    sdk->CreateBanner(unit, engine::BannerPosition::BottomCenter);
    sdk->SetBannerBackgroundColor(unit, engine::Color::black());
  }
}

void MyAds::ShowBanner(Engine& engine) {
  if (!IsPhone(engine)) return;
  if (engine::AdService* sdk = Sdk(engine)) {
    sdk->ShowBanner(state(engine).bannerAdUnitId);
    // Records that the banner was asked to show, whether or not its ad has loaded. Without an ad
    // service the flag is left unchanged.
    state(engine).isBannerShowing = true;
  }
}

void MyAds::HideBanner(Engine& engine) {
  if (!IsPhone(engine)) return;
  if (engine::AdService* sdk = Sdk(engine)) {
    sdk->HideBanner(state(engine).bannerAdUnitId);
    // Changed only together with the SDK call, so the flag follows the last show or hide request
    // that was actually sent.
    state(engine).isBannerShowing = false;
  }
}

void MyAds::DestroyBanner(Engine&) {}
