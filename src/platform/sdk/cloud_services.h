#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

// The answer of the dependency check, by the names the SDK gives them.
enum class DependencyStatus {
  Available,
  Disabled,
  Invalid,
  Missing,
  PermissionDenied,
  UpdateRequired,
  Other,
};
const char* ToString(DependencyStatus status);

struct AnalyticsParameter {
  std::string name;
  std::string value;
};

// A push message as the messaging SDK hands it over. Its texts are outside data.
struct PushMessage {
  std::string from;
  std::string messageId;
  bool hasNotification = false;
  std::string badge;
  std::string title;
  std::string body;
  std::map<std::string, std::string> data;
};

// The analytics, remote-config and cloud-messaging SDK as an engine service
// (engine.FindService<CloudServices>()). Every callback and handler runs on the main thread in
// a later frame than the call that started it. Main thread only.
class CloudServices {
 public:
  virtual ~CloudServices() = default;

  virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
  // The instance id token: ok false when the task faulted.
  virtual void GetInstanceIdToken(std::function<void(bool ok, const std::string& token)> done) = 0;
  // Fetches the remote configuration once; ok false when it failed (the values stay empty).
  virtual void FetchRemoteConfig(std::function<void(bool ok)> done) = 0;
  // "" for a key the configuration does not hold.
  virtual std::string GetRemoteConfigValue(const std::string& key) const = 0;
  virtual void RequestMessagingPermission(std::function<void(bool ok)> done) = 0;
  virtual void SetMessagingHandlers(std::function<void(const std::string& token)> tokenReceived,
                                    std::function<void(const PushMessage&)> messageReceived) = 0;
  virtual void ClearMessagingHandlers() = 0;

  virtual void LogEvent(const std::string& name,
                        const std::vector<AnalyticsParameter>& parameters) = 0;
  virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
};

}  // namespace engine
