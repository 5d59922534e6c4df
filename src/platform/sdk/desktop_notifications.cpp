/*
 * Turns notification requests into libnotify notifications and keeps the delayed ones as a JSON
 * object in the preferences, keyed by the id as text. Schedule writes an entry, the Update hook
 * runs CheckDue, and a due entry goes through FromJson to Show, after which it is either moved to
 * its next time or erased. Shown notifications are held by id, so that Hide, Cancel and a later
 * Show with the same id can close them. Each change to the schedule is followed by Save, which
 * rewrites the whole object.
 */
#include "platform/sdk/desktop_notifications.h"

#include <libnotify/notify.h>

#include <chrono>

#include "platform/core/prefs.h"

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine {

namespace {

constexpr const char* kScheduledKey = "notifications.scheduled";
constexpr const char* kBadgeKey = "notifications.badge";

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The id is left out because it is the key of the entry; FromJson gets it back from there.
nlohmann::json ToJson(const NotificationRequest& r) {
  return {{"title", r.title}, {"body", r.body}, {"data", r.userData}, {"profile", r.profile}};
}

NotificationRequest FromJson(int id, const nlohmann::json& j) {
  NotificationRequest r;
  r.id = id;
  r.title = j.value("title", "");
  r.body = j.value("body", "");
  r.profile = j.value("profile", "");
  // Values in "data" that are not strings are skipped, since get<std::string>() would throw on
  // them.
  if (j.contains("data") && j["data"].is_object()) {
    for (const auto& [k, v] : j["data"].items()) {
      if (v.is_string()) r.userData[k] = v.get<std::string>();
    }
  }
  return r;
}

}  // namespace

void DesktopNotifications::Unref::operator()(NotifyNotification* n) const {
  if (n != nullptr) g_object_unref(G_OBJECT(n));
}

DesktopNotifications::DesktopNotifications(Engine& engine, std::string appName, Clock clock)
    : engine_(engine), appName_(std::move(appName)), clock_(std::move(clock)) {
  if (!clock_) clock_ = &SystemNow;
  // With exceptions turned off, unreadable text parses to a discarded value, which is not an
  // object, so the schedule then starts empty.
  const nlohmann::json stored =
      nlohmann::json::parse(engine_.prefs().GetString(kScheduledKey, "{}"), nullptr, false);
  if (stored.is_object()) scheduled_ = stored;
  // The hook holds its own reference to the flag, so a call made after the destructor reads false
  // and does not touch this object.
  hook_ = engine_.AddHook(FramePhase::Update, [this, alive = alive_] {
    if (*alive) CheckDue();
  });
}

DesktopNotifications::~DesktopNotifications() {
  *alive_ = false;
  // The references are given up before notify_uninit, while the library is still initialised.
  shown_.clear();
  if (initialized_) notify_uninit();
}

void DesktopNotifications::Install(Engine& engine, std::string appName) {
  engine.SetService<LocalNotifications>(
      std::make_shared<DesktopNotifications>(engine, std::move(appName)));
}

bool DesktopNotifications::Initialize() {
  // A failed attempt leaves the flag false, so the next Show tries again.
  if (!initialized_) initialized_ = notify_init(appName_.c_str());
  if (!initialized_) ENGINE_LOG_WARNING(engine_.log(), "desktop notifications are not available");
  return initialized_;
}

void DesktopNotifications::Show(const NotificationRequest& request) {
  if (!initialized_ && !Initialize()) return;
  // An id stands for one visible notification at a time: the earlier one is closed before its
  // replacement is made.
  Hide(request.id);
  NotifyNotification* n =
      notify_notification_new(request.title.c_str(), request.body.c_str(), nullptr);
  if (n == nullptr) return;
  // From here each return releases the object; only a notification that was really shown is moved
  // into shown_.
  std::unique_ptr<NotifyNotification, Unref> owned(n);
  if (!request.profile.empty()) notify_notification_set_category(n, request.profile.c_str());
  if (const auto it = request.userData.find("image_url"); it != request.userData.end()) {
    // Given to the notification service as data: it decides whether to show the picture.
    notify_notification_set_hint(n, "image-path", g_variant_new_string(it->second.c_str()));
  }
  GError* error = nullptr;
  if (!notify_notification_show(n, &error)) {
    ENGINE_LOG_WARNING(engine_.log(), "notification {} not shown: {}", request.id,
                       error != nullptr ? error->message : "unknown error");
    if (error != nullptr) g_error_free(error);
    return;
  }
  shown_[request.id] = std::move(owned);
}

void DesktopNotifications::Schedule(const NotificationRequest& request, std::int64_t delaySeconds,
                                    std::int64_t intervalSeconds) {
  // Scheduling an id again replaces its entry. A negative delay counts as 0, so the entry is due
  // at the next check, and an interval of 0 or less means it is shown once.
  nlohmann::json entry = ToJson(request);
  entry["due"] = clock_() + std::max<std::int64_t>(0, delaySeconds);
  entry["interval"] = std::max<std::int64_t>(0, intervalSeconds);
  scheduled_[std::to_string(request.id)] = std::move(entry);
  Save();
}

void DesktopNotifications::CheckDue() {
  if (scheduled_.empty()) return;
  const std::int64_t now = clock_();
  bool changed = false;
  // Finished keys are collected and erased after the loop, because erasing inside it would
  // invalidate the iteration.
  std::vector<std::string> done;
  for (auto& [key, entry] : scheduled_.items()) {
    std::int64_t due = entry.value("due", std::int64_t{0});
    if (due > now) continue;
    Show(FromJson(std::stoi(key), entry));
    changed = true;
    const std::int64_t interval = entry.value("interval", std::int64_t{0});
    // Missed repeats are skipped, not shown one by one: with due 100, interval 60 and now 250, one
    // notification is shown and due moves through 160 and 220 to 280.
    if (interval > 0) {
      while (due <= now) due += interval;
      entry["due"] = due;
    } else {
      done.push_back(key);
    }
  }
  for (const std::string& key : done) scheduled_.erase(key);
  if (changed) Save();
}

void DesktopNotifications::Save() {
  engine_.prefs().SetString(kScheduledKey, scheduled_.dump());
}

void DesktopNotifications::Cancel(int id) {
  if (scheduled_.erase(std::to_string(id)) != 0) Save();
  Hide(id);
}

void DesktopNotifications::Hide(int id) {
  const auto it = shown_.find(id);
  if (it == shown_.end()) return;
  // Closing takes it off the screen; erasing the map entry then only drops the reference.
  notify_notification_close(it->second.get(), nullptr);
  shown_.erase(it);
}

void DesktopNotifications::CancelAll() {
  scheduled_ = nlohmann::json::object();
  Save();
  for (auto& [id, n] : shown_) notify_notification_close(n.get(), nullptr);
  shown_.clear();
}

int DesktopNotifications::GetBadge() const {
  return engine_.prefs().GetInt(kBadgeKey, 0);
}

void DesktopNotifications::SetBadge(int badge) {
  engine_.prefs().SetInt(kBadgeKey, badge);
}

}  // namespace engine
