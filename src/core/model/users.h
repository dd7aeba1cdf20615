// A list of users. The list is default-empty: an empty one is not written.
#pragma once

#include "core/model/core_record.h"
#include "core/model/user_profile.h"

namespace kalvex::core {

struct Users {
  std::vector<UserProfile> iterable;

  static constexpr std::string_view kTypeName = "Users";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Users::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
