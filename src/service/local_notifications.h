// The desktop-notification service. This build runs on Linux, where no notification back end
// is prepared: initialisation sets nothing up and every send fails, so the notifications route
// answers its error.
#pragma once

#include "core/model/notification.h"
#include "server/http/asio.h"

namespace kalvex::service {

class LocalNotifications {
 public:
  // A second call fails and changes nothing.
  server::Task<void> init();
  server::Task<void> send(const core::Notification& notification);

 private:
  bool initialized_ = false;
};

}  // namespace kalvex::service
