#include "service/notify_request.h"

#include <glib.h>

#include <memory>

#include "service/env_conf.h"
#include "service/notification_reactions.h"

namespace kalvex::service {
namespace {

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// Drops control characters (C0, DEL, C1), which a notification server might pass on to a
// terminal or log: an escape sequence or a bell from a client's text. Line breaks stay where
// wanted (a carriage return never: "\r\n" keeps its "\n"), and tabs become blanks. `text` is
// valid UTF-8.
std::string withoutControls(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += keepLineBreaks ? '\n' : ' ';
    } else if (c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7f) {
      continue;
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      ++i;  // U+0080..U+009F
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string cappedValidText(std::string_view text, size_t maxChars) {
  const GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  const glong length = g_utf8_strlen(valid.get(), -1);
  if (static_cast<size_t>(length) <= maxChars) return valid.get();
  const gchar* cut = g_utf8_offset_to_pointer(valid.get(), static_cast<glong>(maxChars > 0 ? maxChars - 1 : 0));
  return std::string(valid.get(), static_cast<size_t>(cut - valid.get())) + "\u2026";
}

NotifyRequest notifyRequestOf(const core::Notification& notification, bool bodyMarkup, uint32_t replacesId) {
  NotifyRequest request;
  request.replacesId = replacesId;
  request.summary = withoutControls(
      cappedValidText(notification.title.value_or(NotifyRequest::kAppName), NotifyRequest::kMaxSummary), false);
  request.body = withoutControls(cappedValidText(notification.message.value_or(""), NotifyRequest::kMaxBody), true);
  if (bodyMarkup) {
    const GText escaped(g_markup_escape_text(request.body.data(), static_cast<gssize>(request.body.size())));
    request.body = escaped.get();
  }
  // A sign-in notification offers nothing to click when no identity provider is configured:
  // the click could only fail.
  if (notification.payload != kLaunchAuthPayload || EnvConf::signInConfigured()) {
    request.actions = {NotifyRequest::kDefaultAction, "Open"};
  }
  return request;
}

}  // namespace kalvex::service
