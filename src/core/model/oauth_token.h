// The token answer of the identity provider's token endpoint.
#pragma once

#include "core/model/core_record.h"
#include "core/model/oauth_token_token_type_enum.h"

namespace kalvex::core {

struct OAuthToken {
  record::Required<std::string> accessToken;
  record::Required<OAuthTokenTokenTypeEnum> tokenType;
  // expiresIn is an int64_t kept as received. The record holds no issue time to count it from.
  record::Required<int64_t> expiresIn;
  record::Required<std::string> scope;
  // refreshToken and idToken are optional, so an answer without them still fits.
  std::optional<std::string> refreshToken;
  std::optional<std::string> idToken;

  static constexpr std::string_view kTypeName = "OAuthToken";
  static constexpr auto fields() {
    // The three token strings carry kSecret, while scope and expires_in do not. token_type is read
    // with kStrictEnumString, the flag that Seed's comment ties to needing a JSON string.
    return std::tuple{
        record::field(&OAuthToken::accessToken, "access_token", "accessToken", record::kSecret),
        record::field(&OAuthToken::tokenType, "token_type", "tokenType", record::kStrictEnumString),
        record::field(&OAuthToken::expiresIn, "expires_in", "expiresIn"),
        record::field(&OAuthToken::scope, "scope"),
        record::field(&OAuthToken::refreshToken, "refresh_token", "refreshToken", record::kSecret),
        record::field(&OAuthToken::idToken, "id_token", "idToken", record::kSecret),
    };
  }
};

}  // namespace kalvex::core
