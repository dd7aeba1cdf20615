// The client of the outside analytics service: identify (who a client or the service is) and
// track (one usage event), each one POST under the service's "/v1" path, sent once, without
// retry. The write key authenticates every call; it is never logged or put in an error.
//
// Analytics is off when its endpoint or write key is not configured: fromSettings then gives
// nothing, and the caller says so in the log. Every call is bounded by a time limit (5 s unless
// told otherwise): a slow or frozen analytics service fails the call, never holds it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "analytics/api/segment_api_delegate.h"
#include "analytics/model/profile_records.h"
#include "analytics/model/tracked_segment_event.h"
#include "core/api/api_transport.h"

namespace kalvex::analytics {

class SegmentApi {
 public:
  static constexpr std::chrono::milliseconds kTimeout{5000};

  // `endpoint` is the service's address without the "/v1" path, e.g. "https://host".
  SegmentApi(const std::string& endpoint, const std::string& writeKey,
             core::HttpClient& http = core::HttpClient::shared(),
             std::chrono::milliseconds timeout = kTimeout);

  static std::unique_ptr<SegmentApi> fromSettings(const std::optional<std::string>& endpoint,
                                                  const std::optional<std::string>& writeKey,
                                                  core::HttpClient& http = core::HttpClient::shared(),
                                                  std::chrono::milliseconds timeout = kTimeout);

  // Succeed only on 200 with a body that reads as a SegmentResponse ({"success": false} too).
  core::Task<SegmentResponse> track(TrackedSegmentEvent event);
  core::Task<SegmentResponse> identify(IdentifiedSegmentProfile profile);

  SegmentApiDelegate& delegate() { return delegate_; }

 private:
  std::unique_ptr<core::ApiTransport> transport_;  // a stable address for the delegate
  SegmentApiDelegate delegate_;
};

}  // namespace kalvex::analytics
