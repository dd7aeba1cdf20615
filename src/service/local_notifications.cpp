#include "service/local_notifications.h"

#include <stdexcept>

namespace kalvex::service {

server::Task<void> LocalNotifications::init() {
  if (initialized_) throw std::logic_error("The notification service has already been initialized.");
  initialized_ = true;
  co_return;
}

server::Task<void> LocalNotifications::send(const core::Notification&) {
  throw std::logic_error("Notification details have not been initialized: this platform shows no notifications.");
  co_return;
}

}  // namespace kalvex::service
