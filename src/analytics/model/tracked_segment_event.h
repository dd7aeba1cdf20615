// The body of the track call: one named usage event of one client application.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/record/record.h"
#include "analytics/model/event_records.h"
#include "analytics/model/profile_records.h"

namespace kalvex::analytics {

// The service identifier, the application and at most one event of each kind.
struct TrackedSegmentEventProperties {
  // A bare required string, unlike the context's os, which is an optional record with a name and a
  // version.
  Required<std::string> os;
  // Required: a body must carry an application, while the user and every event member are
  // optional.
  Required<TrackedApplication> application;
  std::optional<TrackedUserProfile> user;
  // Each kind has its own member, so several kinds can be set at once; the field list itself does
  // not require any of them.
  std::optional<TrackedAssetEvent> asset;
  std::optional<TrackedFormatEvent> format;
  std::optional<TrackedInteractionEvent> interaction;
  std::optional<TrackedKeyboardEvent> keyboard;
  std::optional<TrackedSessionEvent> session;
  std::optional<TrackedAssetsEvent> assets;
  static constexpr std::string_view kTypeName = "TrackedSegmentEventProperties";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedSegmentEventProperties::os, "os"),
                      field(&TrackedSegmentEventProperties::application, "application"),
                      field(&TrackedSegmentEventProperties::user, "user"),
                      field(&TrackedSegmentEventProperties::asset, "asset"),
                      field(&TrackedSegmentEventProperties::format, "format"),
                      field(&TrackedSegmentEventProperties::interaction, "interaction"),
                      field(&TrackedSegmentEventProperties::keyboard, "keyboard"),
                      field(&TrackedSegmentEventProperties::session, "session"),
                      field(&TrackedSegmentEventProperties::assets, "assets")};
  }
};

// Shares anonymousId, userId, context and integrations with IdentifiedSegmentProfile, so both
// bodies can be built from one identity; where identify carries traits, track carries properties,
// which repeat the application and the optional user.
struct TrackedSegmentEvent {
  Required<std::string> anonymousId;
  Required<std::string> event;  // the event's name
  std::optional<std::string> userId;
  Required<IdentifiedSegmentProfileContext> context;
  // Written under the capitalised keys "All" and "Mixpanel"; both switches default to true.
  Required<IdentifiedSegmentProfileIntegrations> integrations;
  Required<TrackedSegmentEventProperties> properties;
  static constexpr std::string_view kTypeName = "TrackedSegmentEvent";
  static constexpr auto fields() {
    // Each key matches its member name exactly; none is renamed, unlike in the integrations
    // record.
    return std::tuple{field(&TrackedSegmentEvent::anonymousId, "anonymousId"),
                      field(&TrackedSegmentEvent::event, "event"),
                      field(&TrackedSegmentEvent::userId, "userId"),
                      field(&TrackedSegmentEvent::context, "context"),
                      field(&TrackedSegmentEvent::integrations, "integrations"),
                      field(&TrackedSegmentEvent::properties, "properties")};
  }
};

}  // namespace kalvex::analytics
