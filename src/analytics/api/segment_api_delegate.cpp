/*
 * Describes identify and track as POST operations that accept only status 200, with a JSON body
 * and the write-key authentication. It sends each one through core::sendOperation with the record
 * serialized by LocalApiClient, and it reads both answers as a SegmentResponse.
 */
#include "analytics/api/segment_api_delegate.h"

#include "analytics/model/local_api_client.h"

namespace kalvex::analytics {

// kWriteKeyAuth must match the name under which SegmentApi's transport registered the Basic
// scheme.
const core::ApiOperation SegmentApiDelegate::kTrack{.method = "POST",
                                                    .path = "/track",
                                                    .accepted = {200},
                                                    .contentTypes = {"application/json"},
                                                    .authNames = {kWriteKeyAuth}};
const core::ApiOperation SegmentApiDelegate::kIdentify{.method = "POST",
                                                       .path = "/identify",
                                                       .accepted = {200},
                                                       .contentTypes = {"application/json"},
                                                       .authNames = {kWriteKeyAuth}};

core::Task<core::ApiAnswer> SegmentApiDelegate::track(const TrackedSegmentEvent& event) {
  // The event is serialized before sendOperation is called, so the referenced event only has to
  // live through this call.
  return core::sendOperation(transport_, kTrack, {.json = LocalApiClient::serialize(event)});
}

core::Task<core::ApiAnswer> SegmentApiDelegate::identify(const IdentifiedSegmentProfile& profile) {
  return core::sendOperation(transport_, kIdentify, {.json = LocalApiClient::serialize(profile)});
}

SegmentResponse SegmentApiDelegate::track_decode(const std::string& body) const {
  return LocalApiClient::deserializeFromStringAs<SegmentResponse>(core::decodeText(body),
                                                                  "SegmentResponse");
}

SegmentResponse SegmentApiDelegate::identify_decode(const std::string& body) const {
  // Both answers have the same shape, so identify's body is decoded exactly as track's.
  return track_decode(body);
}

}  // namespace kalvex::analytics
