// The answer of the current-user call; no "user" when there is none.
#pragma once

#include "core/model/core_record.h"
#include "core/model/user_profile.h"

namespace kalvex::core {

struct ReturnedUserProfile {
  std::optional<UserProfile> user;

  static constexpr std::string_view kTypeName = "ReturnedUserProfile";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&ReturnedUserProfile::user, "user"),
    };
  }
};

}  // namespace kalvex::core
