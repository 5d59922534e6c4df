// Local notifications through NotificationManager on real desktop notifications (libnotify
// over D-Bus), against a fake notification service on a session bus of the test's own
// (the test runs under dbus-run-session). Scheduled notifications follow a clock the test
// moves and survive a restart through the preferences.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fake_notification_daemon.h"
#include "platform/sdk/desktop_notifications.h"
#include "services/notification_manager.h"
#include "services_fixture.h"

namespace {

using services_testing::FakeNotificationDaemon;
using services_testing::ServicesFixture;

// Time in whole seconds that moves only when a test adds to it. DesktopNotifications reads it
// through the reference captured in Notifier, so a Clock must outlive each Notifier built on it.
struct Clock {
  std::int64_t now = 1'800'000'000;
};

struct Notifier {
  Notifier(Clock& clock, const std::filesystem::path& root)
      : f("{}", engine::Platform::Android, root) {
    // Installed before the NotificationManager component is added, so the service with the test's
    // clock is already in place when the manager starts.
    f.engine().SetService<engine::LocalNotifications>(
        std::make_shared<engine::DesktopNotifications>(f.engine(), "pusher-shell-tests",
                                                       [&clock] { return clock.now; }));
    // The downcast holds only because the service registered just above is a DesktopNotifications.
    // The pointer is borrowed and ends with the engine in f.
    library = static_cast<engine::DesktopNotifications*>(
        f.engine().FindService<engine::LocalNotifications>());
    manager = &f.engine().CreateObject("NotificationManager").AddComponent<NotificationManager>();
    f.engine().Step(0.02);
  }
  ServicesFixture f;
  engine::DesktopNotifications* library = nullptr;
  NotificationManager* manager = nullptr;
};

class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.ready()) << "no session bus: run under dbus-run-session";
  }
  // The daemon, clock and data folder belong to the test case, not to Notifier, so they carry over
  // when a test destroys one Notifier and builds another.
  FakeNotificationDaemon daemon;
  Clock clock;
  engine::testing::TempDir root;
};

TEST_F(NotificationsTest, PostedNowReachesTheDesktopWithTheProfileAndThePicture) {
  Notifier n(clock, root.path());
  EXPECT_TRUE(n.f.LogHas("NotificationManager初始化完成", engine::LogLevel::Info));
  n.manager->SendNow(1, "Coins are waiting", "Come back", "");
  n.manager->SendNow(2, "Big win", "Look", "https://cdn.example.com/win.png");
  const auto shown = daemon.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].summary, "Coins are waiting");
  EXPECT_EQ(shown[0].body, "Come back");
  // SendNow is given no category, so this hint has to come from the profile.
  EXPECT_EQ(shown[0].hints.at("category"), "test_config");
  // An empty picture URL leaves the hint out altogether instead of sending an empty one.
  EXPECT_EQ(shown[0].hints.count("image-path"), 0u);
  EXPECT_EQ(shown[1].hints.at("image-path"), "https://cdn.example.com/win.png");
  // Hide takes the game's own id, 2, while the daemon closes by the id it assigned, so the two
  // must be mapped.
  n.manager->Hide(2);
  EXPECT_EQ(daemon.closed(), std::vector<unsigned>{shown[1].id});
}

TEST_F(NotificationsTest, DelayedOneIsKeptAcrossARestartAndShownWhenDue) {
  {
    Notifier n(clock, root.path());
    n.manager->SendDelay(7, 3600, "Free coins", "Your bonus is ready", "");
    const auto& entry = n.library->scheduled().at("7");
    // The due time is absolute, here 1800000000 + 3600 = 1800003600, so time spent with the game
    // closed counts too.
    EXPECT_EQ(entry["due"], clock.now + 3600);
    EXPECT_EQ(entry["data"], (nlohmann::json{{"user", "data"}}));
    n.manager->SendDelay(9, 7200, "Later", "", "https://cdn.example.com/p.png");
    EXPECT_EQ(n.library->scheduled().at("9")["data"],
              (nlohmann::json{{"user", "data"}, {"image_url", "https://cdn.example.com/p.png"}}));
    // One second short of the hour, so a frame must show nothing.
    clock.now += 3599;
    n.f.engine().Step(0.02);
    EXPECT_TRUE(daemon.shown().empty());
  }
  // The due moment is reached while no Notifier exists, so the new one can know of it only from
  // the saved schedule.
  clock.now += 1;
  Notifier again(clock, root.path());
  again.f.engine().Step(0.02);
  const auto shown = daemon.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "Free coins");
  EXPECT_EQ(again.library->scheduled().count("7"), 0u);
  // Cancelled before it is due, the other never shows.
  again.manager->Cancel(9);
  // The clock is now 10800 seconds past the start, well beyond the 7200 at which the cancelled one
  // was due.
  clock.now += 7200;
  again.f.engine().Step(0.02);
  EXPECT_EQ(daemon.shown().size(), 1u);
}

TEST_F(NotificationsTest, RepeatingOneShowsAtEveryInterval) {
  Notifier n(clock, root.path());
  n.manager->SendRepeating(3, 10, 60, "Daily", "Spin the wheel", "");
  // The frames fall at +9, +10, +69, +70 and +130, which also checks the second just before the
  // first two showings.
  for (int step : {9, 1, 59, 1, 60}) {
    clock.now += step;
    n.f.engine().Step(0.02);
  }
  EXPECT_EQ(daemon.shown().size(), 3u);  // at +10, +70 and +130
  // Subtracting 130 gives the start time; the next showing is then due at +190, one interval after
  // +130.
  EXPECT_EQ(n.library->scheduled().at("3")["due"], clock.now - 130 + 190);
}

TEST_F(NotificationsTest, BadgeCountsUpAndCancelAllClearsIt) {
  Notifier n(clock, root.path());
  EXPECT_EQ(n.manager->badge(), 0);
  n.manager->IncrementBadge();
  n.manager->IncrementBadge();
  EXPECT_EQ(n.manager->badge(), 2);
  n.manager->SendDelay(4, 100, "a", "b", "");
  n.manager->SendNow(5, "c", "d", "");
  n.manager->CancelAll();
  EXPECT_EQ(n.manager->badge(), 0);
  EXPECT_TRUE(n.library->scheduled().empty());
  // Only notification 5 had reached the desktop, so there is one to close; 4 just leaves the
  // schedule.
  EXPECT_EQ(daemon.closed().size(), 1u);
}

}  // namespace
