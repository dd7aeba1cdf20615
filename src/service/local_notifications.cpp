/*
 * Keeps one desktop-notification service for the process. instance builds it once on the heap.
 * init takes the calling coroutine's executor, creates the desktop plugin on it and connects. send
 * forwards to that plugin. init must come before send. A failed connect only logs a warning:
 * initialized stays false.
 */
#include "service/local_notifications.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace kalvex::service {

LocalNotifications& LocalNotifications::instance(Reactions reactions) {
  // Never destroyed: its bus thread may still be running while the process exits.
  static LocalNotifications* const notifications = new LocalNotifications(std::move(reactions));
  return *notifications;
}

server::Task<void> LocalNotifications::init() {
  if (plugin_) throw std::logic_error("The notification service has already been initialized.");
  const auto executor = co_await server::asio::this_coro::executor;
  plugin_ = std::make_unique<DesktopNotifications>(executor, reactions_);
  // A connect failure is logged, not rethrown, and plugin_ is kept, so a later send passes the
  // init check and reaches the plugin.
  try {
    co_await plugin_->connect();
    initialized_ = true;
  } catch (const std::exception& e) {
    spdlog::warn("{} Notifications are off.", e.what());
  }
}

server::Task<void> LocalNotifications::send(const core::Notification& notification) {
  if (!plugin_) throw std::logic_error("The notification service has not been initialized.");
  co_await plugin_->send(notification);
}

}  // namespace kalvex::service
