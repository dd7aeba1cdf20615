#include "service/notify_request.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace kalvex::service {
namespace {

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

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
  request.summary = cappedValidText(notification.title.value_or(NotifyRequest::kAppName), NotifyRequest::kMaxSummary);
  std::replace(request.summary.begin(), request.summary.end(), '\n', ' ');
  request.body = cappedValidText(notification.message.value_or(""), NotifyRequest::kMaxBody);
  if (bodyMarkup) {
    const GText escaped(g_markup_escape_text(request.body.data(), static_cast<gssize>(request.body.size())));
    request.body = escaped.get();
  }
  request.actions = {NotifyRequest::kDefaultAction, "Open"};
  return request;
}

}  // namespace kalvex::service
