#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/engine.h"
#include "platform/sdk/notifications.h"

typedef struct _NotifyNotification NotifyNotification;

namespace engine {

// Local notifications on a Linux desktop: real desktop notifications through libnotify (the
// session bus's notification service). Scheduled ones are kept in the preferences (key
// "notifications.scheduled", with their due time in Unix seconds), shown when due by a check in
// each frame, and read back after a restart; one that fell due while the game was not running
// is shown at the next start. The badge has no desktop counterpart: it is kept in the
// preferences ("notifications.badge") so that it reads back what was set.
//
// `clock` gives the Unix time in seconds (the system clock by default; tests pass their own).
// Main thread only.
class DesktopNotifications : public LocalNotifications {
 public:
  using Clock = std::function<std::int64_t()>;
  DesktopNotifications(Engine& engine, std::string appName, Clock clock = {});
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  bool Initialize() override;
  void Show(const NotificationRequest& request) override;
  void Schedule(const NotificationRequest& request, std::int64_t delaySeconds,
                std::int64_t intervalSeconds) override;
  void Cancel(int id) override;
  void Hide(int id) override;
  void CancelAll() override;
  int GetBadge() const override;
  void SetBadge(int badge) override;

  // The scheduled notifications: id -> {"due", "interval", "title", "body", "data", "profile"}.
  const nlohmann::json& scheduled() const { return scheduled_; }
  std::size_t shownCount() const { return shown_.size(); }

  static void Install(Engine& engine, std::string appName);

 private:
  struct Unref {
    void operator()(NotifyNotification* n) const;
  };
  void CheckDue();
  void Save();

  Engine& engine_;
  std::string appName_;
  Clock clock_;
  bool initialized_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Engine::HookId hook_ = 0;
  nlohmann::json scheduled_ = nlohmann::json::object();
  std::map<int, std::unique_ptr<NotifyNotification, Unref>> shown_;
};

}  // namespace engine
