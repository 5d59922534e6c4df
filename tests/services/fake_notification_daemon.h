#pragma once

// A small desktop notification service for tests: it owns "org.freedesktop.Notifications" on
// the session bus (the test runs under its own session bus, started by dbus-run-session) and
// records what it is asked, on a thread of its own with its own main loop.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

namespace services_testing {

struct ReceivedNotification {
  unsigned id = 0;
  std::string appName;
  std::string summary;
  std::string body;
  std::map<std::string, std::string> hints;  // string hints only
};

class FakeNotificationDaemon {
 public:
  FakeNotificationDaemon();
  ~FakeNotificationDaemon();
  // False when the name could not be owned within a few seconds (no session bus).
  bool ready() const { return ready_; }
  std::vector<ReceivedNotification> shown() const;
  std::vector<unsigned> closed() const;

  // Called from the daemon's thread.
  unsigned Record(ReceivedNotification n);
  void RecordClose(unsigned id);
  void NameAcquired(bool acquired);

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool answered_ = false;
  unsigned nextId_ = 1;
  std::vector<ReceivedNotification> shown_;
  std::vector<unsigned> closed_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
};

}  // namespace services_testing
