/*
 * Talks to the desktop notification server on the D-Bus session bus through GIO. The constructor
 * starts a thread running a private GLib main loop. run hands jobs to that loop, so connecting,
 * signal delivery and the destructor's unsubscribes all happen on that thread. connect resolves
 * the bus address and opens the connection asynchronously under a deadline. It then subscribes to
 * the server's signals and reports through done, with an empty string on success. capabilities and
 * notify are blocking calls on that connection and throw NotificationBusError when it is absent or
 * the call fails.
 */
#include "service/notification_bus.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace kalvex::service {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The session bus's address: the environment's, or the per-user socket systemd provides.
std::optional<std::string> sessionBusAddress() {
  // A variable that is set but empty counts as unset.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code ignored;
    // Only an existing socket is used; a failed check means no address.
    if (std::filesystem::is_socket(socket, ignored)) return "unix:path=" + socket.string();
  }
  return std::nullopt;
}

std::string takeMessage(GError* error) {
  // Takes ownership of error and frees it; a null error gives a generic message.
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

}  // namespace

// Owned by one pending connection attempt: allocated in connect, deleted in onConnected.
struct NotificationBus::Connecting {
  NotificationBus* bus;
  std::function<void(std::string)> done;
  GCancellable* cancellable;
  GSource* deadline;
};

NotificationBus::NotificationBus(Events events, std::chrono::milliseconds timeout)
    : events_(std::move(events)), timeout_(timeout), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([this] {
    // With the context pushed as thread default, async GIO calls started on this thread deliver
    // their callbacks here.
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

NotificationBus::~NotificationBus() {
  // Unsubscribing and quitting run as a job on the loop thread, so they cannot overlap a signal
  // callback. The join then waits for the loop to end before the connection, loop and context are
  // released.
  run([](NotificationBus& bus) {
    for (const unsigned id : bus.subscriptions_) g_dbus_connection_signal_unsubscribe(bus.connection_, id);
    g_main_loop_quit(bus.loop_);
  });
  thread_.join();
  if (connection_) g_object_unref(connection_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void NotificationBus::run(Job job) {
  struct Call {
    NotificationBus* bus;
    Job job;
  };
  // The job runs at once if the calling thread owns the context; otherwise it is queued for the
  // loop thread. The destroy notify deletes the Call in both cases.
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        call->job(*call->bus);
        // One-shot: removing the source triggers the destroy notify that deletes the Call.
        return G_SOURCE_REMOVE;
      },
      new Call{this, std::move(job)}, [](gpointer data) { delete static_cast<Call*>(data); });
}

void NotificationBus::connect(std::function<void(std::string)> done) {
  run([done = std::move(done)](NotificationBus& bus) mutable {
    const auto address = sessionBusAddress();
    if (!address) {
      done("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
      return;
    }
    auto* connecting = new Connecting{&bus, std::move(done), g_cancellable_new(), nullptr};
    // The handshake is bounded too: past the limit the attempt is cancelled.
    connecting->deadline = g_timeout_source_new(static_cast<guint>(bus.timeout_.count()));
    g_source_set_callback(
        connecting->deadline,
        [](gpointer cancellable) -> gboolean {
          g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(connecting->cancellable), g_object_unref);
    g_source_attach(connecting->deadline, bus.context_);
    // The result arrives in onConnected on the loop thread, because this job runs there with the
    // context as thread default.
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, connecting->cancellable, &NotificationBus::onConnected,
        connecting);
  });
}

void NotificationBus::onConnected(GObject*, GAsyncResult* result, void* data) {
  std::unique_ptr<Connecting> connecting(static_cast<Connecting*>(data));
  // Destroyed first, so the deadline cannot fire after the attempt has finished.
  g_source_destroy(connecting->deadline);
  g_source_unref(connecting->deadline);
  // Only the deadline ever cancels this token, so a cancelled token here means the attempt timed
  // out.
  const bool timedOut = g_cancellable_is_cancelled(connecting->cancellable);
  g_object_unref(connecting->cancellable);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  if (!connection) {
    const std::string message = takeMessage(error);
    connecting->done(timedOut ? "the D-Bus session bus did not answer in time" : "cannot reach the D-Bus session bus: " + message);
    return;
  }
  NotificationBus& bus = *connecting->bus;
  // Closing of the bus connection does not end the process.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  bus.connection_ = connection;
  bus.subscribe();
  // An empty reason tells the caller the connection succeeded.
  connecting->done("");
}

void NotificationBus::subscribe() {
  // Each subscription matches sender and interface org.freedesktop.Notifications on kPath. Its id
  // is kept so the destructor can unsubscribe it.
  for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_, kName, kName, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &NotificationBus::onSignal, this, nullptr));
  }
}

void NotificationBus::onSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                               GVariant* values, void* data) {
  auto& bus = *static_cast<NotificationBus*>(data);
  // Signals whose arguments have other types are ignored. "&s" borrows the action string from
  // values, so it is valid only during this callback.
  if (std::string_view(signal) == "ActionInvoked" && g_variant_is_of_type(values, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(values, "(u&s)", &id, &action);
    if (bus.events_.actionInvoked) bus.events_.actionInvoked(id, action);
  } else if (std::string_view(signal) == "NotificationClosed" && g_variant_is_of_type(values, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(values, "(uu)", &id, &reason);
    if (bus.events_.closed) bus.events_.closed(id);
  }
}

std::vector<std::string> NotificationBus::capabilities() {
  if (!connection_) throw NotificationBusError("not connected to the D-Bus session bus");
  GError* error = nullptr;
  // Blocks the calling thread for at most timeout_ milliseconds, waiting for a reply of type (as).
  GVariant* reply = g_dbus_connection_call_sync(connection_, kName, kPath, kName, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                static_cast<gint>(timeout_.count()), nullptr, &error);
  if (!reply) throw NotificationBusError("the notification server did not list its capabilities: " + takeMessage(error));
  std::vector<std::string> capabilities;
  GVariantIter* iter = nullptr;
  const gchar* capability = nullptr;
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_loop(iter, "&s", &capability)) capabilities.emplace_back(capability);
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return capabilities;
}

uint32_t NotificationBus::notify(const NotifyRequest& request) {
  if (!connection_) throw NotificationBusError("not connected to the D-Bus session bus");
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const std::string& a : request.actions) g_variant_builder_add(&actions, "s", a.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The icon is left empty and no hints are sent. g_variant_new consumes both builders, and the
  // floating result is consumed by the call.
  GVariant* arguments =
      g_variant_new("(susssasa{sv}i)", NotifyRequest::kAppName, request.replacesId, "", request.summary.c_str(),
                    request.body.c_str(), &actions, &hints, request.expireTimeout);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection_, kName, kPath, kName, "Notify", arguments,
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                static_cast<gint>(timeout_.count()), nullptr, &error);
  if (!reply) throw NotificationBusError("the notification server did not take the notification: " + takeMessage(error));
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  // The server's id for this notification; ActionInvoked and NotificationClosed carry it back.
  return id;
}

}  // namespace kalvex::service
