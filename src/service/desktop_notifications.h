// Desktop notifications on Linux: each client notification is shown by the desktop's
// notification server, and a click on it hands the notification's payload to the reactions
// callback.
//
// A client's id names its notification: sending the same id again replaces the one on screen
// (the server's own id is remembered for it). Only clicks on notifications this service showed
// are reacted to; other applications' notifications share the signal. Sends are rate-limited and
// every bus exchange has a short time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/model/notification.h"
#include "server/http/asio.h"
#include "service/send_rate_limit.h"

namespace kalvex::service {

class NotificationBus;

class DesktopNotifications {
 public:
  using Reactions = std::function<server::Task<std::string>(std::optional<std::string>)>;

  struct Options {
    std::chrono::milliseconds busTimeout{2000};
    size_t maxSends = 5;
    std::chrono::steady_clock::duration sendWindow = std::chrono::seconds(10);
    size_t remembered = 256;  // notifications whose clicks and replacement are tracked
  };

  DesktopNotifications(server::asio::any_io_executor executor, Reactions reactions, Options options);
  DesktopNotifications(server::asio::any_io_executor executor, Reactions reactions);
  ~DesktopNotifications();

  // Connects to the session bus; fails with a clear error when there is none.
  server::Task<void> connect();
  // Shows the notification; fails when not connected, when sending too often, or when the
  // server does not take it in time.
  server::Task<void> send(const core::Notification& notification);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kalvex::service
