#pragma once

#include <map>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

// The bridge to the install attribution SDK (engine::AttributionSdk). Static towards the
// scripts; its state is kept per engine. The developer key and the package id are build
// settings ("attribution.developerKey", "attribution.appId"); the key is never logged, and
// neither is the uninstall token. Main thread only.
class AttributionHelper {
 public:
  AttributionHelper() = delete;

  struct State {
    bool initialized = false;
    bool uninstallListener = false;
  };

  static void Init(engine::Engine& engine);
  static void RegUninstallListener(engine::Engine& engine);
  static void OnTokenReceived(engine::Engine& engine, const std::string& sender,
                              const std::string& token);
  static void TrackEvent_reward_video() {}
  static void TrackEvent_interstitial_video() {}
  static void TrackEvent_firstopen() {}
  static void TrackEvent_open() {}
  static void TrackEvent(const std::string&,
                         const std::optional<std::map<std::string, std::string>>&) {}
  static void Revenue(const std::string&, const std::string&, const std::string&,
                      const std::string&) {}
  static void onConversionDataSuccess(engine::Engine& engine, const std::string& data);
  static void onAppOpenAttribution(engine::Engine& engine, const std::string& data);
  static void onConversionDataFail(engine::Engine& engine, const std::string& error);
  static void onAppOpenAttributionFailure(engine::Engine& engine, const std::string& error);

  static State& state(engine::Engine& engine);
};
