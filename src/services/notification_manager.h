#pragma once

#include <string>

#include "common/my_game_singleton.h"

// Local notifications for scripts, through the engine's LocalNotifications service: post now,
// schedule once or repeating, cancel, hide, and the app icon's badge. Every notification carries
// the caller's id, the user data "user" -> "data" (plus "image_url" when a picture address is
// given) and the profile `notificationProfile`. A single-instance scene component.
class NotificationManager : public MyGame::Components::Singleton<NotificationManager> {
 public:
  std::string notificationProfile = "test_config";

  void SendNow(int id, const std::string& title, const std::string& msg,
               const std::string& bigPicUrl);
  void SendDelay(int id, int delaySeconds, const std::string& title, const std::string& msg,
                 const std::string& bigPicUrl);
  void SendRepeating(int id, int delaySeconds, int intervalSeconds, const std::string& title,
                     const std::string& msg, const std::string& bigPicUrl);
  void Cancel(int notificationId);
  void Hide(int notificationId);
  void CancelAll();
  void IncrementBadge();
  int badge() const;

  void Start() override;
};
