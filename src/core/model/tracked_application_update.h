// The update of an application from one version to another.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_application.h"
#include "core/model/tracked_user_profile.h"

namespace kalvex::core {

// Records an application moving between versions. current is required, while previous and user may
// be missing.
struct TrackedApplicationUpdate {
  record::Required<TrackedApplication> current;
  // Has the same shape as current, so when it is present both sides carry an id, name, version and
  // platform.
  std::optional<TrackedApplication> previous;
  std::optional<TrackedUserProfile> user;

  static constexpr std::string_view kTypeName = "TrackedApplicationUpdate";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedApplicationUpdate::current, "current"),
        record::field(&TrackedApplicationUpdate::previous, "previous"),
        record::field(&TrackedApplicationUpdate::user, "user"),
    };
  }
};

}  // namespace kalvex::core
