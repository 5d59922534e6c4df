/*
 * Answers desktop notification calls over D-Bus and keeps a record that tests can read. The
 * constructor starts a thread that connects to the session bus, registers the object, asks for the
 * name and runs a main loop; it then waits for the answer about the name. Calls arrive in OnMethod
 * on that thread and are stored through Record and RecordClose, while the test thread reads copies
 * through shown and closed, with one mutex between them. The destructor ends the loop and joins
 * the thread.
 */
#include "fake_notification_daemon.h"

#include <gio/gio.h>

#include <chrono>

namespace services_testing {
namespace {

// GDBus checks incoming calls against this description before they reach OnMethod, so the argument
// types here must agree with the format strings used there.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user) {
  auto* daemon = static_cast<FakeNotificationDaemon*>(user);
  const std::string name = method;
  if (name == "Notify") {
    const gchar* app = nullptr;
    guint32 replaces = 0;
    const gchar* icon = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    gint32 timeout = 0;
    // The & formats borrow the strings from parameters, so they are copied into n below. The two
    // iterators are allocated and must be freed.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    ReceivedNotification n;
    n.appName = app;
    n.summary = summary;
    n.body = body;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // Each turn hands out a new reference to value, released at the end of the body; key is only
    // borrowed.
    while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
      // Hints of other types, such as numbers or bytes, are skipped because the record holds text
      // only.
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        n.hints[key] = g_variant_get_string(value, nullptr);
      }
      g_variant_unref(value);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    // Recorded before the reply, so a client that has its id can count on shown() already listing
    // the notification.
    const unsigned id = daemon->Record(std::move(n));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    daemon->RecordClose(id);
    // A null value is the empty reply of a method without results.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else {
    // GetServerInformation is the one declared method left, so it needs no test of its name.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "fake", "tests", "1.0", "1.2"));
  }
}

// No property handlers, as the interface declares no properties.
const GDBusInterfaceVTable kVTable = {&OnMethod, nullptr, nullptr, {}};

}  // namespace

FakeNotificationDaemon::FakeNotificationDaemon() {
  thread_ = std::thread([this] { Run(); });
  std::unique_lock lock(mutex_);
  // The predicate covers an answer that came before the wait began. Without any answer the
  // constructor goes on after 10 s.
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return answered_; });
}

FakeNotificationDaemon::~FakeNotificationDaemon() {
  // loop_ stays null when there was no bus connection; the thread then ends by itself and only
  // needs joining.
  if (loop_ != nullptr) {
    GMainLoop* loop = loop_;
    // The thread running the loop owns the context, so the quit is dispatched there. The lambda
    // captures nothing, as a C callback requires, and gets the loop as its argument.
    g_main_context_invoke(
        context_,
        [](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop);
  }
  if (thread_.joinable()) thread_.join();
}

void FakeNotificationDaemon::Run() {
  context_ = g_main_context_new();
  // Must come before the registration and the name request: GDBus delivers their callbacks to the
  // context that is the thread's default at the time of the call.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address != nullptr) {
    // A private connection instead of the process-wide shared one, so closing it at the end does
    // not disturb other users of the bus in the test process.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  if (connection_ == nullptr) {
    if (error != nullptr) g_error_free(error);
    // Answers at once, so the constructor does not sit out its full wait.
    NameAcquired(false);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    return;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Set before the name is asked for: the constructor returns once it is answered.
  loop_ = g_main_loop_new(context_, FALSE);
  // The object is in place before the name is requested, so a client that finds the name also
  // finds something to call.
  g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                    node->interfaces[0], &kVTable, this, nullptr, nullptr);
  // The second callback runs both when the name cannot be had and when it is lost later. Neither
  // is delivered until the loop below runs.
  const guint owner = g_bus_own_name_on_connection(
      connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<FakeNotificationDaemon*>(self)->NameAcquired(true);
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<FakeNotificationDaemon*>(self)->NameAcquired(false);
      },
      this, nullptr);
  g_main_loop_run(loop_);
  g_bus_unown_name(owner);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void FakeNotificationDaemon::NameAcquired(bool acquired) {
  std::lock_guard lock(mutex_);
  // Only the first answer counts: losing the name later does not change ready_.
  if (!answered_) ready_ = acquired;
  answered_ = true;
  changed_.notify_all();
}

unsigned FakeNotificationDaemon::Record(ReceivedNotification n) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and are given out under the same lock as the append, so they follow the order
  // of shown_.
  n.id = nextId_++;
  shown_.push_back(std::move(n));
  return shown_.back().id;
}

void FakeNotificationDaemon::RecordClose(unsigned id) {
  std::lock_guard lock(mutex_);
  // Kept as asked, in order, without checking that the id was ever given out.
  closed_.push_back(id);
}

std::vector<ReceivedNotification> FakeNotificationDaemon::shown() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while the daemon's thread goes
  // on adding.
  return shown_;
}

std::vector<unsigned> FakeNotificationDaemon::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace services_testing
