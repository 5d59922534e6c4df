#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/cloud_services.h"
#include "platform/sdk/delayed_calls.h"

namespace engine {

// The desktop stand-in for the analytics, remote-config and messaging SDK.
//
// Analytics go to the game server: events and user properties are queued, kept on disk in
// <persistentDataPath>/analytics/queue.json (rewritten through a temporary file and a rename
// after every change, so a crash loses nothing that was queued), and sent in batches to
// POST <server>Analytics/collect (field "events", a JSON array; each event has a unique "id",
// so a batch sent twice is counted once). A batch goes when "batchSize" events wait or
// "flushSeconds" after the oldest one was queued; when the server is down or refuses it, the
// batch is kept and tried again after "retrySeconds". Queued events survive a restart and are
// sent by the next run.
//
// The remote configuration is fetched from GET <server>Config/remote (a JSON object; its values
// are kept as text). The dependency check, the token and the push messages are simulated from
// the settings. Every key is optional:
//
//   "services.analytics": {"batchSize": 20, "flushSeconds": 5, "retrySeconds": 10}
//   "services.cloud": {
//     "dependencies": "Available",    or Disabled, Invalid, Missing, PermissionDenied,
//                                     UpdateRequired, Other
//     "token": "",                    the messaging token (default: one made for the install)
//     "tokenFails": false,            the instance id token task faults
//     "permission": true,             the messaging permission is granted
//     "tokenRefreshSeconds": 0,       > 0: a new token is delivered every so many seconds
//     "pushMessages": [{"afterSeconds": 3, "from": "...", "messageId": "...", "title": "...",
//                       "body": "...", "badge": "", "data": {"k": "v"}}]
//                                     delivered that long after the handlers are registered
//   }
//
// Tokens are never logged. Main thread only.
class DesktopCloudServices : public CloudServices {
 public:
  DesktopCloudServices(Engine& engine, const Settings& settings, std::string serverBaseUrl);
  ~DesktopCloudServices() override;
  DesktopCloudServices(const DesktopCloudServices&) = delete;
  DesktopCloudServices& operator=(const DesktopCloudServices&) = delete;

  void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
  void GetInstanceIdToken(std::function<void(bool, const std::string&)> done) override;
  void FetchRemoteConfig(std::function<void(bool)> done) override;
  std::string GetRemoteConfigValue(const std::string& key) const override;
  void RequestMessagingPermission(std::function<void(bool)> done) override;
  void SetMessagingHandlers(std::function<void(const std::string&)> tokenReceived,
                            std::function<void(const PushMessage&)> messageReceived) override;
  void ClearMessagingHandlers() override;
  void LogEvent(const std::string& name,
                const std::vector<AnalyticsParameter>& parameters) override;
  void SetUserProperty(const std::string& name, const std::string& value) override;

  // Events queued and not yet delivered.
  std::size_t queued() const { return state_->queue.size(); }
  bool sending() const { return state_->inFlight; }
  const std::filesystem::path& queueFile() const { return state_->file; }

  static void Install(Engine& engine, const Settings& settings, std::string serverBaseUrl);

 private:
  struct State {
    bool alive = true;
    Engine::HookId hook = 0;
    std::filesystem::path file;
    std::string installId;
    std::string runId;  // with the install id and a counter, makes every event's id
    std::uint64_t nextSerial = 0;
    std::size_t batchSize = 20;
    double flushSeconds = 5.0;
    double retrySeconds = 10.0;
    std::vector<nlohmann::json> queue;
    bool inFlight = false;
    double nextSendAt = -1.0;  // real time; < 0 when nothing waits
    std::string dependencies = "Available";
    std::string token;
    bool tokenFails = false;
    bool permission = true;
    double tokenRefreshSeconds = 0.0;
    nlohmann::json pushMessages = nlohmann::json::array();
    nlohmann::json remoteConfig = nlohmann::json::object();
    std::uint64_t handlersGeneration = 0;
    std::function<void(const std::string&)> tokenReceived;
    std::function<void(const PushMessage&)> messageReceived;
    stand_in::DelayedCalls timed;
  };

  static void Frame(Engine& engine, const std::shared_ptr<State>& state,
                    DesktopCloudServices* self);
  void After(double seconds, std::function<void()> fire);
  void Enqueue(nlohmann::json event);
  void Load();
  void Save();
  void SendBatch();
  void ScheduleTokenRefresh(std::uint64_t generation);

  Engine& engine_;
  std::string serverBaseUrl_;
  std::shared_ptr<State> state_;
};

}  // namespace engine
