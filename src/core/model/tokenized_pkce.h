// The request that exchanges an authorization code (or refresh token) for tokens.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tokenized_pkce_grant_type_enum.h"

namespace kalvex::core {

// Holds a token request. The grant type, client id, code, redirect uri and code verifier are
// required, while audience is optional. fields() gives snake_case keys with camelCase second
// names.
struct TokenizedPKCE {
  // Flagged kStrictEnumString. Its values come from the grant-type table, "refresh_token" or
  // "authorization_code".
  record::Required<TokenizedPKCEGrantTypeEnum> grantType;
  record::Required<std::string> clientId;
  record::Required<std::string> code;
  record::Required<std::string> redirectUri;
  // This field and code are the only two that carry the kSecret flag.
  record::Required<std::string> codeVerifier;
  std::optional<std::string> audience;

  static constexpr std::string_view kTypeName = "TokenizedPKCE";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TokenizedPKCE::grantType, "grant_type", "grantType",
                      record::kStrictEnumString),
        record::field(&TokenizedPKCE::clientId, "client_id", "clientId"),
        record::field(&TokenizedPKCE::code, "code", "", record::kSecret),
        record::field(&TokenizedPKCE::redirectUri, "redirect_uri", "redirectUri"),
        record::field(&TokenizedPKCE::codeVerifier, "code_verifier", "codeVerifier",
                      record::kSecret),
        record::field(&TokenizedPKCE::audience, "audience"),
    };
  }
};

}  // namespace kalvex::core
