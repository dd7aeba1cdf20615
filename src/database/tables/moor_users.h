// moor_users (a copy of the identity provider's profile, keyed by the user's global id, with
// display settings) and moor_current_users (one row, id 0, naming the signed-in user).
// identities and user_metadata hold secrets: sealed at rest, masked in the text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/date_time.h"
#include "database/column.h"
#include "database/converters/converters.h"

namespace kalvex::database {

// The display settings of a user that has chosen none: dark theme, font size 16.
core::Aesthetics defaultAesthetics();

// Keyed by id. Every profile member is optional, so a row needs only id, while aesthetics always
// holds a value, from defaultAesthetics() unless it is set.
struct MoorUser {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> picture;
  std::optional<std::string> email;
  std::optional<DateTime> created_at;
  std::optional<bool> email_verified;
  std::optional<std::string> family_name;
  std::optional<std::string> given_name;
  // A list stored in one column through Auth0IdentitiesConverter and marked secret.
  std::optional<std::vector<core::Auth0Identity>> identities;
  std::optional<std::string> nickname;
  std::optional<DateTime> updated_at;
  std::optional<std::string> username;
  // Sealed like identities. Both are converted columns, so the integrity check passes over them.
  std::optional<core::Auth0UserMetadata> user_metadata;
  std::optional<std::string> locale;
  std::optional<std::string> user_id;
  std::optional<std::string> last_ip;
  std::optional<DateTime> last_login;
  std::optional<int64_t> logins_count;
  // Both string lists go through StringArrayConverter, each into a single column.
  std::optional<std::vector<std::string>> blocked_for;
  std::optional<std::vector<std::string>> guardian_authenticators;
  // Initialised from defaultAesthetics(), the same value the column's SQL default is built from. A
  // struct made in C++ and a row inserted without this column therefore start with equal settings.
  core::Aesthetics aesthetics = defaultAesthetics();

  static constexpr std::string_view kRowName = "MoorUser";
  static constexpr std::string_view kTableName = "moor_users";
  static const auto& columns() {
    // Of the 21 columns, five are converted (identities, user_metadata, blocked_for,
    // guardian_authenticators, aesthetics) and so left out of the integrity check. Only identities
    // and user_metadata are secret.
    static const auto c = std::tuple{
        column(&MoorUser::id, "id"),
        column(&MoorUser::name, "name"),
        column(&MoorUser::picture, "picture"),
        column(&MoorUser::email, "email"),
        column(&MoorUser::created_at, "created_at"),
        column(&MoorUser::email_verified, "email_verified"),
        column(&MoorUser::family_name, "family_name"),
        column(&MoorUser::given_name, "given_name"),
        convertedColumn<Auth0IdentitiesConverter>(&MoorUser::identities, "identities", {.secret = true}),
        column(&MoorUser::nickname, "nickname"),
        column(&MoorUser::updated_at, "updated_at"),
        column(&MoorUser::username, "username"),
        convertedColumn<UserMetadataConverter>(&MoorUser::user_metadata, "user_metadata", {.secret = true}),
        column(&MoorUser::locale, "locale"),
        column(&MoorUser::user_id, "user_id"),
        column(&MoorUser::last_ip, "last_ip"),
        column(&MoorUser::last_login, "last_login"),
        column(&MoorUser::logins_count, "logins_count"),
        convertedColumn<StringArrayConverter>(&MoorUser::blocked_for, "blocked_for"),
        convertedColumn<StringArrayConverter>(&MoorUser::guardian_authenticators, "guardian_authenticators"),
        convertedColumn<AestheticsConverter>(&MoorUser::aesthetics, "aesthetics",
                                             {.defaultSql = sqlQuoted(AestheticsConverter::mapToSql(defaultAesthetics()))})};
    return c;
  }
};

struct MoorCurrentUser {
  // A default-constructed row already has 0, the id of the one row this table keeps.
  int64_t id = 0;
  // The signed-in user's id as text, stored with no converter and no secret option.
  std::string uid;

  static constexpr std::string_view kRowName = "MoorCurrentUser";
  static constexpr std::string_view kTableName = "moor_current_users";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorCurrentUser::id, "id"), column(&MoorCurrentUser::uid, "uid")};
    return c;
  }
};

}  // namespace kalvex::database
