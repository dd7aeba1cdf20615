// A user as the API reports it. A profile made for reading holds placeholder picture and e-mail
// addresses until a map is read.
#pragma once

#include "core/model/aesthetics.h"
#include "core/model/core_record.h"
#include "core/model/grouped_timestamp.h"

namespace kalvex::core {

// Fixed starting addresses of a profile made for reading; a read of a map replaces them.
inline constexpr std::string_view kUserProfilePlaceholderPicture =
    "https://example.com/images/user-placeholder.png";
inline constexpr std::string_view kUserProfilePlaceholderEmail = "user@example.com";

struct UserProfile {
  std::optional<std::string> picture;
  std::optional<std::string> email;
  std::optional<GroupedTimestamp> created;
  std::optional<GroupedTimestamp> updated;
  std::optional<std::string> username;
  record::Required<std::string> id;
  std::optional<std::string> name;
  record::Required<Aesthetics> aesthetics;

  static constexpr std::string_view kTypeName = "UserProfile";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&UserProfile::picture, "picture"),
        record::field(&UserProfile::email, "email"),
        record::field(&UserProfile::created, "created"),
        record::field(&UserProfile::updated, "updated"),
        record::field(&UserProfile::username, "username"),
        record::field(&UserProfile::id, "id"),
        record::field(&UserProfile::name, "name"),
        record::field(&UserProfile::aesthetics, "aesthetics"),
    };
  }
  static void initForRead(UserProfile& r) {
    r.picture = std::string(kUserProfilePlaceholderPicture);
    r.email = std::string(kUserProfilePlaceholderEmail);
  }
};

}  // namespace kalvex::core
