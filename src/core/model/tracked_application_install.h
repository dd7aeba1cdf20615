// The installation of an application.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_application.h"
#include "core/model/tracked_user_profile.h"

namespace kalvex::core {

// Records an application's installation. The application is required and the user profile is
// optional, so an install can be recorded with no user attached.
struct TrackedApplicationInstall {
  record::Required<TrackedApplication> application;
  std::optional<TrackedUserProfile> user;

  static constexpr std::string_view kTypeName = "TrackedApplicationInstall";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedApplicationInstall::application, "application"),
        record::field(&TrackedApplicationInstall::user, "user"),
    };
  }
};

}  // namespace kalvex::core
