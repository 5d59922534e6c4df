#pragma once

#include <map>
#include <optional>
#include <string>

namespace engine {
class Engine;
struct PushMessage;
}  // namespace engine

// The bridge to the analytics, remote-config and cloud-messaging SDK (engine::CloudServices).
// Static towards the scripts; its state is kept per engine (State, an engine service).
//
// CloudServicesInitAsync checks the SDK's dependencies, then fetches the instance id token, the
// remote configuration (once) and the messaging permission side by side; the sequence counts as
// finished (IsCloudServicesInited) when the fetch has ended in any way, or at once after a
// failed check. With no SDK service at all it is finished at once, with an error line, so the
// startup never waits for a service that does not exist.
//
// Analytics events and user properties go to the SDK on mobile platforms only; the settings key
// "services.analytics.desktopEvents" (default false) lets a desktop run send them too, for QA.
// Tokens are never logged. Main thread only.
class CloudServicesHelper {
 public:
  CloudServicesHelper() = delete;

  struct State {
    bool is_cloud_services_inited = false;
    bool add_listener_for_messaging = false;
    std::string localDeviceToken;
    bool started = false;
  };

  static bool IsCloudServicesInited(engine::Engine& engine);
  static void CloudServicesInitAsync(engine::Engine& engine);
  static void Destroy(engine::Engine& engine);
  static void TrackEvent(engine::Engine& engine, const std::string& name,
                         const std::optional<std::map<std::string, std::string>>& parameters);
  static void SetUserProperty(engine::Engine& engine, const std::string& property,
                              const std::string& value);
  static void TrackEvent_reward_video(engine::Engine& engine);
  static void TrackEvent_interstitial_video(engine::Engine& engine);
  static void Revenue(engine::Engine& engine, const std::string& id, const std::string& count,
                      const std::string& money, const std::string& currency);
  // The remote-config value for key as the SDK gives it ("" before the sequence has finished).
  static std::string ReadRemoteConfig(engine::Engine& engine, const std::string& key);

  static void OnTokenReceived(engine::Engine& engine, const std::string& token);
  static void OnMessageReceived(engine::Engine& engine, const engine::PushMessage& message);

  static State& state(engine::Engine& engine);
};
