// The arguments of one org.freedesktop.Notifications.Notify call, made safe from a client's
// notification: text made valid UTF-8 (D-Bus refuses anything else), lengths capped, and the
// body's markup escaped when the server reads the body as markup. The summary is plain text in
// the protocol, so it is never escaped (a server would show the entities); newlines are flattened.
// Control characters (escape, bell, carriage return...) are dropped from both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/notification.h"

namespace kalvex::service {

struct NotifyRequest {
  static constexpr const char* kAppName = "Kalvex OS";
  static constexpr size_t kMaxSummary = 200;   // characters
  static constexpr size_t kMaxBody = 2000;     // characters, before escaping
  // The action a click on the notification itself invokes.
  static constexpr const char* kDefaultAction = "default";

  uint32_t replacesId = 0;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;  // key, label, key, label...
  int32_t expireTimeout = -1;        // the server's default
};

NotifyRequest notifyRequestOf(const core::Notification& notification, bool bodyMarkup, uint32_t replacesId);

// `text` as valid UTF-8 (each bad sequence becomes U+FFFD), cut to `maxChars` characters with
// an ellipsis when longer.
std::string cappedValidText(std::string_view text, size_t maxChars);

}  // namespace kalvex::service
