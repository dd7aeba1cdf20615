// One identity linked to a provider user.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

// Every field is std::optional, so any of them may be absent.
struct Auth0Identity {
  std::optional<std::string> connection;
  // isSocial keeps one wire name, unlike the snake_case pairs below.
  std::optional<bool> isSocial;
  std::optional<std::string> provider;
  std::optional<std::string> userId;
  std::optional<std::string> accessToken;
  std::optional<int64_t> expiresIn;

  static constexpr std::string_view kTypeName = "Auth0Identity";
  static constexpr auto fields() {
    // userId, accessToken and expiresIn each give a snake_case name and then their camelCase
    // member name; accessToken is also marked record::kSecret.
    return std::tuple{
        record::field(&Auth0Identity::connection, "connection"),
        record::field(&Auth0Identity::isSocial, "isSocial"),
        record::field(&Auth0Identity::provider, "provider"),
        record::field(&Auth0Identity::userId, "user_id", "userId"),
        record::field(&Auth0Identity::accessToken, "access_token", "accessToken", record::kSecret),
        record::field(&Auth0Identity::expiresIn, "expires_in", "expiresIn"),
    };
  }
};

}  // namespace kalvex::core
