// A user as tracked. "username" and "granularity" default when never assigned, but a read still
// requires them.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_user_profile_granularity_enum.h"

namespace kalvex::core {

struct TrackedUserProfile {
  record::Required<std::string> id;
  record::Required<std::string> username = "unknown";
  std::optional<std::string> email;
  record::Required<TrackedUserProfileGranularityEnum> granularity =
      TrackedUserProfileGranularityEnum::ANONYMOUS;

  static constexpr std::string_view kTypeName = "TrackedUserProfile";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedUserProfile::id, "id"),
        record::field(&TrackedUserProfile::username, "username"),
        record::field(&TrackedUserProfile::email, "email"),
        record::field(&TrackedUserProfile::granularity, "granularity"),
    };
  }
};

}  // namespace kalvex::core
