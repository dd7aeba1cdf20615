// The identify call's body and the parts that identify and track bodies share: the context,
// the destination switches, the application and the user; and the answer of both calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/record/record.h"
#include "analytics/model/enumerations.h"

namespace kalvex::analytics {

using record::field;
using record::Required;
using record::operator==;

// One client application. Reading ignores unknown keys, so a connector application's object
// reads as one.
struct TrackedApplication {
  Required<std::string> id;
  Required<ApplicationNameEnum> name;
  Required<std::string> version;
  Required<PlatformEnum> platform;
  static constexpr std::string_view kTypeName = "TrackedApplication";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedApplication::id, "id"),
                      field(&TrackedApplication::name, "name"),
                      field(&TrackedApplication::version, "version"),
                      field(&TrackedApplication::platform, "platform")};
  }
};

// `username` and `granularity` have defaults but are required on the wire.
struct TrackedUserProfile {
  Required<std::string> id;
  Required<std::string> username = std::string("unknown");
  std::optional<std::string> email;
  Required<TrackedUserProfileGranularityEnum> granularity =
      TrackedUserProfileGranularityEnum::ANONYMOUS;
  static constexpr std::string_view kTypeName = "TrackedUserProfile";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedUserProfile::id, "id"),
                      field(&TrackedUserProfile::username, "username"),
                      field(&TrackedUserProfile::email, "email"),
                      field(&TrackedUserProfile::granularity, "granularity", "",
                            record::kStrictEnumString)};
  }
};

struct IdentifiedSegmentProfileContextApp {
  Required<std::string> name;
  Required<std::string> version;
  static constexpr std::string_view kTypeName = "IdentifiedSegmentProfileContextApp";
  static constexpr auto fields() {
    return std::tuple{field(&IdentifiedSegmentProfileContextApp::name, "name"),
                      field(&IdentifiedSegmentProfileContextApp::version, "version")};
  }
};

// The sending service and its version.
struct IdentifiedSegmentProfileContextOs {
  std::optional<std::string> name;
  std::optional<std::string> version;
  static constexpr std::string_view kTypeName = "IdentifiedSegmentProfileContextOs";
  static constexpr auto fields() {
    return std::tuple{field(&IdentifiedSegmentProfileContextOs::name, "name"),
                      field(&IdentifiedSegmentProfileContextOs::version, "version")};
  }
};

struct IdentifiedSegmentProfileContext {
  Required<bool> direct = true;
  std::optional<IdentifiedSegmentProfileContextApp> app;
  std::optional<std::string> locale;
  std::optional<IdentifiedSegmentProfileContextOs> os;
  static constexpr std::string_view kTypeName = "IdentifiedSegmentProfileContext";
  static constexpr auto fields() {
    return std::tuple{field(&IdentifiedSegmentProfileContext::direct, "direct"),
                      field(&IdentifiedSegmentProfileContext::app, "app"),
                      field(&IdentifiedSegmentProfileContext::locale, "locale"),
                      field(&IdentifiedSegmentProfileContext::os, "os")};
  }
};

// The analytics service's switches for the destinations of a call: capitalised keys.
struct IdentifiedSegmentProfileIntegrations {
  Required<bool> all = true;
  Required<bool> mixpanel = true;
  static constexpr std::string_view kTypeName = "IdentifiedSegmentProfileIntegrations";
  static constexpr auto fields() {
    return std::tuple{field(&IdentifiedSegmentProfileIntegrations::all, "All", "all"),
                      field(&IdentifiedSegmentProfileIntegrations::mixpanel, "Mixpanel",
                            "mixpanel")};
  }
};

struct IdentifiedSegmentProfileTraits {
  Required<TrackedApplication> application;
  std::optional<TrackedUserProfile> user;
  static constexpr std::string_view kTypeName = "IdentifiedSegmentProfileTraits";
  static constexpr auto fields() {
    return std::tuple{field(&IdentifiedSegmentProfileTraits::application, "application"),
                      field(&IdentifiedSegmentProfileTraits::user, "user")};
  }
};

// The body of the identify call. `userId` is set once the current user is known.
struct IdentifiedSegmentProfile {
  Required<std::string> anonymousId;
  std::optional<std::string> userId;
  Required<IdentifiedSegmentProfileContext> context;
  Required<IdentifiedSegmentProfileIntegrations> integrations;
  Required<IdentifiedSegmentProfileTraits> traits;
  static constexpr std::string_view kTypeName = "IdentifiedSegmentProfile";
  static constexpr auto fields() {
    return std::tuple{field(&IdentifiedSegmentProfile::anonymousId, "anonymousId"),
                      field(&IdentifiedSegmentProfile::userId, "userId"),
                      field(&IdentifiedSegmentProfile::context, "context"),
                      field(&IdentifiedSegmentProfile::integrations, "integrations"),
                      field(&IdentifiedSegmentProfile::traits, "traits")};
  }
};

// The answer of the identify and track calls.
struct SegmentResponse {
  Required<bool> success;
  static constexpr std::string_view kTypeName = "SegmentResponse";
  static constexpr auto fields() { return std::tuple{field(&SegmentResponse::success, "success")}; }
};

}  // namespace kalvex::analytics
