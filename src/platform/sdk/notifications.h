#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace engine {

struct NotificationRequest {
  int id = 0;  // chosen by the caller
  std::string title;
  std::string body;
  std::map<std::string, std::string> userData;
  std::string profile;  // the notification channel
};

// The local notification library as an engine service (engine.FindService<LocalNotifications>()).
// Main thread only.
class LocalNotifications {
 public:
  virtual ~LocalNotifications() = default;
  virtual bool Initialize() = 0;
  virtual void Show(const NotificationRequest& request) = 0;
  // Shows the notification `delaySeconds` from now, then every `intervalSeconds` when that is
  // above 0. Scheduled notifications survive a restart.
  virtual void Schedule(const NotificationRequest& request, std::int64_t delaySeconds,
                        std::int64_t intervalSeconds) = 0;
  virtual void Cancel(int id) = 0;
  virtual void Hide(int id) = 0;
  virtual void CancelAll() = 0;
  virtual int GetBadge() const = 0;
  virtual void SetBadge(int badge) = 0;
};

}  // namespace engine
