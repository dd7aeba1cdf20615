// The request layer of the analytics client: builds the identify and track requests (POST, JSON
// body, HTTP Basic authentication by the write key) and decodes their answers.
#pragma once

#include <string>

#include "analytics/model/profile_records.h"
#include "analytics/model/tracked_segment_event.h"
#include "core/api/api_operation.h"

namespace kalvex::analytics {

class SegmentApiDelegate {
 public:
  // The name under which the transport holds the write-key authentication.
  static constexpr const char* kWriteKeyAuth = "writeKey";
  static const core::ApiOperation kTrack;
  static const core::ApiOperation kIdentify;

  // The transport is not owned; it must outlive the delegate.
  explicit SegmentApiDelegate(core::ApiTransport& transport) : transport_(transport) {}

  core::Task<core::ApiAnswer> track(const TrackedSegmentEvent& event);
  core::Task<core::ApiAnswer> identify(const IdentifiedSegmentProfile& profile);

  // An answer body read as a SegmentResponse.
  SegmentResponse track_decode(const std::string& body) const;
  SegmentResponse identify_decode(const std::string& body) const;

 private:
  core::ApiTransport& transport_;
};

}  // namespace kalvex::analytics
