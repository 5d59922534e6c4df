#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/ad_service.h"
#include "platform/sdk/delayed_calls.h"

namespace engine {

class Button;
class SceneObject;
class Text;

// The desktop stand-in for the ad mediation service. A desktop has no ad network, so every
// outcome comes from the settings, under "services.ads" (every key optional):
//
//   "initSeconds": 0            real seconds from Initialize to the initialised handler
//   "interstitial": {
//     "load": ["fill"],         one entry per load, in order, the last one repeating: "fill",
//                               or the error-code name the load fails with ("NoFill", ...)
//     "loadSeconds": 1,         real seconds from a load to its outcome
//     "show": ["closed"],       one entry per show: "closed" or "displayFailed"
//     "showSeconds": 5          how long the placeholder ad stays up
//   },
//   "rewarded": { same keys; "show" entries: "watched" (reward, then closed), "clicked" (click,
//                 reward, closed), "skipped" (closed without reward), "displayFailed" },
//   "banner": { "load": ["fill"], "loadSeconds": 1 },
//   "closeWithButton": false    true: a shown ad waits for its close button (someone at the
//                               window presses it); false: it closes itself after showSeconds
//
// A shown ad is a full-screen placeholder built as a screen-space canvas of UI widgets (a dark
// backdrop, the kind of ad, a countdown and a close button), and the banner is a strip at the
// bottom with a button that counts as a click on it; the drawing layer draws them like any other
// canvas. The close button closes the ad early, which counts as skipping it.
//
// Every handler runs in the Completions phase of a later frame, never inside the call that
// caused it; events due in one frame run in the order of their times (delayed_calls.h). A handler
// that throws is logged and the others still run. Destroying the service drops every event not
// delivered yet. Main thread only.
class DesktopAdService : public AdService {
 public:
  // Throws SettingsError for a value of the wrong type, a negative time or an unknown show
  // outcome.
  DesktopAdService(Engine& engine, const Settings& settings);
  ~DesktopAdService() override;
  DesktopAdService(const DesktopAdService&) = delete;
  DesktopAdService& operator=(const DesktopAdService&) = delete;

  void SetInitializedHandler(std::function<void()> handler) override;
  void SetSdkKey(const std::string& key) override;
  void SetUserId(const std::string& userId) override;
  void Initialize() override;

  void SetInterstitialHandlers(FullScreenAdHandlers handlers) override;
  void LoadInterstitial(const std::string& unit) override;
  bool IsInterstitialReady(const std::string& unit) const override;
  void ShowInterstitial(const std::string& unit) override;

  void SetRewardedHandlers(FullScreenAdHandlers handlers) override;
  void LoadRewarded(const std::string& unit) override;
  bool IsRewardedReady(const std::string& unit) const override;
  void ShowRewarded(const std::string& unit) override;

  void SetBannerHandlers(BannerAdHandlers handlers) override;
  void CreateBanner(const std::string& unit, BannerPosition position) override;
  void SetBannerBackgroundColor(const std::string& unit, Color color) override;
  void ShowBanner(const std::string& unit) override;
  void HideBanner(const std::string& unit) override;

  // For tests and diagnostics.
  bool initialized() const { return state_->initialized; }
  bool hasUserId() const { return !state_->userId.empty(); }
  int loadsAsked(bool rewarded) const { return Kind(rewarded).loadsAsked; }
  // The placeholder of the ad on screen, or null.
  SceneObject* placeholder() const;
  // Presses the placeholder's close button, as a player at the window would.
  bool PressClose();
  SceneObject* banner() const;
  bool bannerVisible() const;

  static void Install(Engine& engine, const Settings& settings);

 private:
  struct KindConfig {
    std::vector<std::string> load;
    double loadSeconds = 1.0;
    std::vector<std::string> show;
    double showSeconds = 5.0;
  };
  struct KindState {
    KindConfig config;
    FullScreenAdHandlers handlers;
    std::size_t nextLoad = 0;
    std::size_t nextShow = 0;
    std::set<std::string> ready;
    std::set<std::string> loading;
    int loadsAsked = 0;
  };
  struct Showing {
    bool rewarded = false;
    std::string unit;
    std::string outcome;
    double endsAt = 0.0;  // real time the countdown ends
    bool closed = false;
    int objectId = 0;
    int countdownId = 0;
  };
  struct State {
    bool alive = true;
    Engine::HookId hook = 0;
    bool initialized = false;
    std::string userId;
    bool keySet = false;
    double initSeconds = 0.0;
    bool closeWithButton = false;
    std::function<void()> initializedHandler;
    KindState interstitial;
    KindState rewarded;
    KindConfig bannerConfig;
    BannerAdHandlers bannerHandlers;
    std::size_t nextBannerLoad = 0;
    int bannerObjectId = 0;
    stand_in::DelayedCalls events;
    std::unique_ptr<Showing> showing;
  };

  static void Deliver(Engine& engine, const std::shared_ptr<State>& state);
  void After(double seconds, std::function<void()> fire);
  const KindState& Kind(bool rewarded) const {
    return rewarded ? state_->rewarded : state_->interstitial;
  }
  KindState& Kind(bool rewarded) { return rewarded ? state_->rewarded : state_->interstitial; }
  void Load(bool rewarded, const std::string& unit);
  void Show(bool rewarded, const std::string& unit);
  void BuildPlaceholder(Showing& showing);
  void Close(bool skipped);
  void UpdateCountdown();

  Engine& engine_;
  std::shared_ptr<State> state_;
};

}  // namespace engine
