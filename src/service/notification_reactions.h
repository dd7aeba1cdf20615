// What a click on one of the service's notifications does.
#pragma once

#include <memory>

#include "core/api/os_api.h"
#include "common/loop/loop_future.h"
#include "service/local_notifications.h"

namespace kalvex::service {

// The payload of a notification whose click starts the browser sign-in.
inline constexpr const char* kLaunchAuthPayload = "launch_auth";

// Prints "A Notification was clicked, Data sent:: " and the payload; for "launch_auth" it also
// starts the browser sign-in through the loopback API, without waiting for it. Completes with "".
LocalNotifications::Reactions signInOnClick(server::LoopFuture<std::shared_ptr<core::OSApi>> osApi);

}  // namespace kalvex::service
