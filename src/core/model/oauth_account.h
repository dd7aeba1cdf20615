// The account an OAuth token belongs to.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

// All nine members are record::Required strings, unlike OAuth, which holds the whole account as
// optional.
struct OAuthAccount {
  record::Required<std::string> clientId;
  record::Required<std::string> email;
  record::Required<std::string> connection;
  record::Required<std::string> username;
  record::Required<std::string> givenName;
  record::Required<std::string> familyName;
  record::Required<std::string> name;
  record::Required<std::string> picture;
  record::Required<std::string> nickname;

  static constexpr std::string_view kTypeName = "OAuthAccount";
  // The three snake_case keys (client_id, given_name, family_name) add the camelCase member name
  // as a second string. Every other key is the member name itself, e.g. "email".
  static constexpr auto fields() {
    return std::tuple{
        record::field(&OAuthAccount::clientId, "client_id", "clientId"),
        record::field(&OAuthAccount::email, "email"),
        record::field(&OAuthAccount::connection, "connection"),
        record::field(&OAuthAccount::username, "username"),
        record::field(&OAuthAccount::givenName, "given_name", "givenName"),
        record::field(&OAuthAccount::familyName, "family_name", "familyName"),
        record::field(&OAuthAccount::name, "name"),
        record::field(&OAuthAccount::picture, "picture"),
        record::field(&OAuthAccount::nickname, "nickname"),
    };
  }
};

}  // namespace kalvex::core
