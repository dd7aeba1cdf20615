// The user profile as the identity provider returns it. A new user starts with a name and
// placeholder addresses; a read replaces them.
#pragma once

#include "core/model/auth0_identity.h"
#include "core/model/auth0_user_metadata.h"
#include "core/model/core_record.h"

namespace kalvex::core {

// Starting values of a new user; a read of a map replaces them like any optional value.
inline constexpr std::string_view kAuth0UserInitialName = "Kalvex User";
inline constexpr std::string_view kAuth0UserPlaceholderPicture =
    "https://example.com/images/user-placeholder.png";
inline constexpr std::string_view kAuth0UserPlaceholderEmail = "user@example.com";

// Only name, picture and email start engaged; every other optional member starts empty and each
// vector starts with no elements, so a default-constructed user already carries a display name, a
// picture and an email before any read.
struct Auth0User {
  // These three initializers copy the string_view constants above into owned strings, so changing
  // a constant changes every new Auth0User.
  std::optional<std::string> name = std::string(kAuth0UserInitialName);
  std::optional<std::string> picture = std::string(kAuth0UserPlaceholderPicture);
  std::optional<std::string> email = std::string(kAuth0UserPlaceholderEmail);
  // createdAt, updatedAt and lastLogin are held as DateTime, not as raw strings, so the record
  // framework handles their text form.
  std::optional<DateTime> createdAt;
  std::optional<bool> emailVerified;
  std::optional<std::string> familyName;
  std::optional<std::string> givenName;
  // identities, blockedFor and guardianAuthenticators are plain vectors, not optionals, so the
  // member itself cannot tell an absent list from an empty one.
  std::vector<Auth0Identity> identities;
  std::optional<std::string> nickname;
  std::optional<DateTime> updatedAt;
  std::optional<std::string> username;
  // The nested Auth0UserMetadata marks globalId Required and cloudKey kSecret, so those rules
  // apply whenever user_metadata is present.
  std::optional<Auth0UserMetadata> userMetadata;
  std::optional<std::string> locale;
  std::optional<std::string> userId;
  std::optional<std::string> lastIp;
  std::optional<DateTime> lastLogin;
  std::optional<int64_t> loginsCount;
  std::vector<std::string> blockedFor;
  std::vector<std::string> guardianAuthenticators;

  static constexpr std::string_view kTypeName = "Auth0User";
  // Entries follow the member order; multi-word members give a snake_case key followed by their
  // camelCase spelling as a second name.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Auth0User::name, "name"),
        record::field(&Auth0User::picture, "picture"),
        record::field(&Auth0User::email, "email"),
        record::field(&Auth0User::createdAt, "created_at", "createdAt"),
        record::field(&Auth0User::emailVerified, "email_verified", "emailVerified"),
        record::field(&Auth0User::familyName, "family_name", "familyName"),
        record::field(&Auth0User::givenName, "given_name", "givenName"),
        record::field(&Auth0User::identities, "identities"),
        record::field(&Auth0User::nickname, "nickname"),
        record::field(&Auth0User::updatedAt, "updated_at", "updatedAt"),
        record::field(&Auth0User::username, "username"),
        record::field(&Auth0User::userMetadata, "user_metadata", "userMetadata"),
        record::field(&Auth0User::locale, "locale"),
        record::field(&Auth0User::userId, "user_id", "userId"),
        record::field(&Auth0User::lastIp, "last_ip", "lastIp"),
        record::field(&Auth0User::lastLogin, "last_login", "lastLogin"),
        record::field(&Auth0User::loginsCount, "logins_count", "loginsCount"),
        record::field(&Auth0User::blockedFor, "blocked_for", "blockedFor"),
        record::field(&Auth0User::guardianAuthenticators, "guardian_authenticators",
                      "guardianAuthenticators"),
    };
  }
};

}  // namespace kalvex::core
