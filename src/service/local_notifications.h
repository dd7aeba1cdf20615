// The service's desktop-notification service: one per process, created on first use.
//
// On Linux it shows notifications through the desktop's notification server over D-Bus (see
// DesktopNotifications). Without a session bus initialisation says so once in the log and every
// send fails with that reason, so the notifications route answers its error.
#pragma once

#include <memory>

#include "core/model/notification.h"
#include "server/http/asio.h"
#include "service/desktop_notifications.h"

namespace kalvex::service {

class LocalNotifications {
 public:
  // Called with the payload of a clicked notification.
  using Reactions = DesktopNotifications::Reactions;

  // The one instance. The first call keeps `reactions`; later calls return the same instance
  // and ignore theirs.
  static LocalNotifications& instance(Reactions reactions);

  // Connects to the desktop. A second call fails and changes nothing.
  server::Task<void> init();
  // Fails before init, and when the desktop cannot show the notification.
  server::Task<void> send(const core::Notification& notification);

  const Reactions& reactions() const { return reactions_; }
  bool initialized() const { return initialized_; }

 private:
  explicit LocalNotifications(Reactions reactions) : reactions_(std::move(reactions)) {}

  Reactions reactions_;
  std::unique_ptr<DesktopNotifications> plugin_;
  bool initialized_ = false;
};

}  // namespace kalvex::service
