// The desktop's notification server over the D-Bus session bus (org.freedesktop.Notifications),
// through GDBus on a thread of its own: the service loop never blocks on the bus.
//
// Every exchange is bounded: the connection and each call fail after `timeout`. Signals and
// results are delivered on the bus thread; callers post them on to their own loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "service/notify_request.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;

namespace kalvex::service {

class NotificationBusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NotificationBus {
 public:
  struct Events {
    // ActionInvoked (notification id, action key) and NotificationClosed (notification id).
    std::function<void(uint32_t, std::string)> actionInvoked;
    std::function<void(uint32_t)> closed;
  };
  using Job = std::function<void(NotificationBus&)>;

  NotificationBus(Events events, std::chrono::milliseconds timeout);
  ~NotificationBus();
  NotificationBus(const NotificationBus&) = delete;
  NotificationBus& operator=(const NotificationBus&) = delete;

  // Connects to the session bus named by DBUS_SESSION_BUS_ADDRESS (or $XDG_RUNTIME_DIR/bus) and
  // listens to the server's signals; `done` gets "" or the reason it failed. No bus is started
  // on demand.
  void connect(std::function<void(std::string error)> done);

  // Runs `job` on the bus thread, after earlier jobs.
  void run(Job job);

  // Only on the bus thread (inside a job), once connected. Each blocks up to the time limit
  // and fails with NotificationBusError.
  std::vector<std::string> capabilities();
  uint32_t notify(const NotifyRequest& request);

 private:
  struct Connecting;
  static void onConnected(GObject* source, GAsyncResult* result, void* data);
  static void onSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant* parameters, void* data);
  void subscribe();

  Events events_;
  std::chrono::milliseconds timeout_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  std::vector<unsigned> subscriptions_;
  std::thread thread_;
};

}  // namespace kalvex::service
