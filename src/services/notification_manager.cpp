/*
 * Passes script requests for local notifications on to the engine's LocalNotifications service.
 * The service is looked up again on every call and no pointer to it is kept, so without it each
 * operation does nothing and badge() reads 0. The three send methods build their notification
 * through one shared helper and differ only in timing. The badge count lives in the service: Start
 * and CancelAll set it to zero, and IncrementBadge raises it.
 */
#include "services/notification_manager.h"

#include "platform/core/engine.h"
#include "platform/sdk/notifications.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

// Returns null after logging when the engine has no such service, so callers must test the result
// before using it.
engine::LocalNotifications* Library(engine::Engine& engine) {
  auto* library = engine.FindService<engine::LocalNotifications>();
  if (library == nullptr) ENGINE_LOG_INFO(engine.log(), "no notification library");
  return library;
}

engine::NotificationRequest Request(int id, const std::string& title, const std::string& msg,
                                    const std::string& bigPicUrl, const std::string& profile) {
  engine::NotificationRequest r;
  r.id = id;
  r.title = title;
  r.body = msg;
  r.userData["user"] = "data";
  // Without a picture the "image_url" key is absent altogether, not present with an empty value.
  if (!bigPicUrl.empty()) r.userData["image_url"] = bigPicUrl;
  r.profile = profile;
  return r;
}

}  // namespace

void NotificationManager::Start() {
  Singleton::Start();
  ENGINE_LOG_INFO(engine().log(), "NotificationManager初始化开始");
  engine::LocalNotifications* library = Library(engine());
  // The badge is cleared only once Initialize has reported success; otherwise its count stays as
  // it was.
  if (library != nullptr && library->Initialize()) {
    ENGINE_LOG_INFO(engine().log(), "NotificationManager初始化完成");
    library->SetBadge(0);
  }
}

void NotificationManager::SendNow(int id, const std::string& title, const std::string& msg,
                                  const std::string& bigPicUrl) {
  if (auto* library = Library(engine())) {
    library->Show(Request(id, title, msg, bigPicUrl, notificationProfile));
  }
}

void NotificationManager::SendDelay(int id, int delaySeconds, const std::string& title,
                                    const std::string& msg, const std::string& bigPicUrl) {
  if (auto* library = Library(engine())) {
    // The last argument is the repeat interval; 0 makes this a one-time notification, where
    // SendRepeating passes its intervalSeconds.
    library->Schedule(Request(id, title, msg, bigPicUrl, notificationProfile), delaySeconds, 0);
  }
}

void NotificationManager::SendRepeating(int id, int delaySeconds, int intervalSeconds,
                                        const std::string& title, const std::string& msg,
                                        const std::string& bigPicUrl) {
  if (auto* library = Library(engine())) {
    library->Schedule(Request(id, title, msg, bigPicUrl, notificationProfile), delaySeconds,
                      intervalSeconds);
  }
}

void NotificationManager::Cancel(int notificationId) {
  if (auto* library = Library(engine())) library->Cancel(notificationId);
}

void NotificationManager::Hide(int notificationId) {
  if (auto* library = Library(engine())) library->Hide(notificationId);
}

void NotificationManager::CancelAll() {
  if (auto* library = Library(engine())) {
    library->CancelAll();
    library->SetBadge(0);
  }
}

void NotificationManager::IncrementBadge() {
  // Reads the count and writes it back one higher, so a badge of 2 becomes 3.
  if (auto* library = Library(engine())) library->SetBadge(library->GetBadge() + 1);
}

int NotificationManager::badge() const {
  // Looks the service up directly instead of through Library, so reading the badge without one
  // gives 0 and logs nothing.
  auto* library = engine().FindService<engine::LocalNotifications>();
  return library != nullptr ? library->GetBadge() : 0;
}
