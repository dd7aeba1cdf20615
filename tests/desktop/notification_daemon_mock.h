// A desktop notification server for tests: python-dbusmock's notification_daemon template on
// the session bus, driven through its mock interface (the calls it received, signals to emit).
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace kalvex::testing {

// One Notify call's arguments as the mock recorded them: index 0 the app name, 1 the id to
// replace, 3 the summary, 4 the body, 5 the actions; the icon, hints and timeout are not read.
struct NotifyCall {
  std::string appName;
  uint32_t replacesId = 0;
  std::string summary, body;
  std::vector<std::string> actions;
};

class NotificationDaemonMock {
 public:
  static constexpr const char* kName = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";

  // Starts the mock and waits (up to 15 s) until it owns the name; `running()` tells.
  explicit NotificationDaemonMock(const std::string& parameters = "") {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // Without a bus the mock stays stopped: pid_ stays -1, so the destructor kills nothing, and
    // running() is false.
    if (!bus_) {
      ADD_FAILURE() << "no session bus: " << (error ? error->message : "?");
      if (error) g_error_free(error);
      return;
    }
    std::vector<std::string> argv{"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"};
    if (!parameters.empty()) {
      argv.push_back("--parameters");
      argv.push_back(parameters);
    }
    // The process id and a per-process count make each mock's log file distinct across test
    // processes and successive mocks.
    log_ = std::filesystem::temp_directory_path() / ("kalvex-dbusmock-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(++count_) + ".log");
    pid_ = spawnTool(argv, log_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 20 ms until the mock owns the notifications name, for at most 15 s.
    while (std::chrono::steady_clock::now() < end && !owned()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    running_ = owned();
    if (!running_) ADD_FAILURE() << "dbusmock did not start:\n" << readText(log_);
  }
  ~NotificationDaemonMock() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // SIGTERM first; a mock that has not exited within 5 s is killed.
      if (!waitTool(pid_, std::chrono::seconds(5))) kill(pid_, SIGKILL);
    }
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
    if (bus_) g_object_unref(bus_);
  }
  NotificationDaemonMock(const NotificationDaemonMock&) = delete;
  NotificationDaemonMock& operator=(const NotificationDaemonMock&) = delete;

  bool running() const { return running_; }

  // The Notify calls received so far, in order.
  std::vector<NotifyCall> notifyCalls() {
    std::vector<NotifyCall> calls;
    // Each entry's second element is the argument list, every argument boxed in a variant; on a
    // failed call the test failure is already recorded and an empty list is returned.
    GVariant* reply = call("GetMethodCalls", g_variant_new("(s)", "Notify"), "(a(tav))");
    if (!reply) return calls;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      // Every child value is a new reference, hence the unref of each one in this loop.
      GVariant* entry = g_variant_get_child_value(list, i);
      GVariant* args = g_variant_get_child_value(entry, 1);
      NotifyCall c;
      c.appName = text(args, 0);
      GVariant* replaces = unboxed(args, 1);
      c.replacesId = g_variant_get_uint32(replaces);
      g_variant_unref(replaces);
      c.summary = text(args, 3);
      c.body = text(args, 4);
      GVariant* actions = unboxed(args, 5);
      for (gsize a = 0; a < g_variant_n_children(actions); ++a) {
        GVariant* s = g_variant_get_child_value(actions, a);
        c.actions.emplace_back(g_variant_get_string(s, nullptr));
        g_variant_unref(s);
      }
      g_variant_unref(actions);
      calls.push_back(std::move(c));
      g_variant_unref(args);
      g_variant_unref(entry);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return calls;
  }

  // Waits (up to `timeout`) until at least `count` Notify calls arrived.
  std::vector<NotifyCall> waitForNotifyCalls(size_t count, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto calls = notifyCalls();
    // Whatever has arrived by the time limit is returned, possibly fewer than `count`; callers
    // check the size.
    while (calls.size() < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      calls = notifyCalls();
    }
    return calls;
  }

  // The server's click signal for the notification with this (server) id.
  void emitActionInvoked(uint32_t id, const std::string& action) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    // EmitSignal takes the signal's arguments as an array of variants, so each one is boxed to
    // match the "us" signature.
    g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&args, "v", g_variant_new_string(action.c_str()));
    GVariant* reply = call("EmitSignal", g_variant_new("(sssav)", kName, "ActionInvoked", "us", &args), "()");
    if (reply) g_variant_unref(reply);
  }

  // Replaces a method of the server with Python code (for example one that never answers in time).
  void replaceMethod(const std::string& name, const std::string& in, const std::string& out, const std::string& code) {
    GVariant* reply =
        call("AddMethod", g_variant_new("(sssss)", kName, name.c_str(), in.c_str(), out.c_str(), code.c_str()), "()");
    if (reply) g_variant_unref(reply);
  }

 private:
  // Any error on the 2 s NameHasOwner call counts as not owned, so the start-up loop simply polls
  // again.
  bool owned() {
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
  }

  // Every control call goes to the mock interface at the server's name and path with a 5 s limit;
  // a failure is recorded as a non-fatal test failure and null is returned, which each caller
  // checks.
  GVariant* call(const char* method, GVariant* args, const char* replyType) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kName, kPath, "org.freedesktop.DBus.Mock", method, args,
                                                  G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << (error ? error->message : "?");
      if (error) g_error_free(error);
    }
    return reply;
  }
  // Returns a new reference to the value inside the boxed argument at `i`; the caller unrefs it.
  static GVariant* unboxed(GVariant* args, gsize i) {
    GVariant* boxed = g_variant_get_child_value(args, i);
    GVariant* value = g_variant_get_variant(boxed);
    g_variant_unref(boxed);
    return value;
  }
  static std::string text(GVariant* args, gsize i) {
    GVariant* value = unboxed(args, i);
    std::string s = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return s;
  }

  GDBusConnection* bus_ = nullptr;
  pid_t pid_ = -1;
  bool running_ = false;
  std::filesystem::path log_;
  // Shared by all mocks in the process, so each gets its own log file number.
  static inline int count_ = 0;
};

}  // namespace kalvex::testing
