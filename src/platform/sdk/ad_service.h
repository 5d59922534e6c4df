#pragma once

#include <functional>
#include <string>

#include "platform/math/color.h"

namespace engine {

// Where a banner sits on the screen.
enum class BannerPosition { TopCenter, BottomCenter };

// The handlers of one kind of full-screen ad (interstitial or rewarded). Each gets the ad unit
// id; the failure handlers also get the mediation's name for the error code. Unset handlers are
// skipped.
struct FullScreenAdHandlers {
  std::function<void(const std::string& unit)> loaded;
  std::function<void(const std::string& unit, const std::string& errorCode)> loadFailed;
  std::function<void(const std::string& unit, const std::string& errorCode)> displayFailed;
  std::function<void(const std::string& unit)> displayed;
  std::function<void(const std::string& unit)> clicked;  // rewarded ads only
  std::function<void(const std::string& unit)> hidden;
  // Rewarded ads only: the reward's label and amount.
  std::function<void(const std::string& unit, const std::string& label, int amount)> reward;
  std::function<void(const std::string& unit)> revenuePaid;
};

struct BannerAdHandlers {
  std::function<void(const std::string& unit)> loaded;
  std::function<void(const std::string& unit, const std::string& errorCode)> loadFailed;
  std::function<void(const std::string& unit)> clicked;
  std::function<void(const std::string& unit)> revenuePaid;
};

// The ad mediation service, as an engine service (engine.FindService<AdService>()). Every
// handler runs on the main thread in a later frame than the call that caused it, never from
// inside a call of this interface. Main thread only.
class AdService {
 public:
  virtual ~AdService() = default;

  virtual void SetInitializedHandler(std::function<void()> handler) = 0;
  virtual void SetSdkKey(const std::string& key) = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  virtual void Initialize() = 0;

  virtual void SetInterstitialHandlers(FullScreenAdHandlers handlers) = 0;
  virtual void LoadInterstitial(const std::string& unit) = 0;
  virtual bool IsInterstitialReady(const std::string& unit) const = 0;
  virtual void ShowInterstitial(const std::string& unit) = 0;

  virtual void SetRewardedHandlers(FullScreenAdHandlers handlers) = 0;
  virtual void LoadRewarded(const std::string& unit) = 0;
  virtual bool IsRewardedReady(const std::string& unit) const = 0;
  virtual void ShowRewarded(const std::string& unit) = 0;

  virtual void SetBannerHandlers(BannerAdHandlers handlers) = 0;
  virtual void CreateBanner(const std::string& unit, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& unit, Color color) = 0;
  virtual void ShowBanner(const std::string& unit) = 0;
  virtual void HideBanner(const std::string& unit) = 0;
};

}  // namespace engine
