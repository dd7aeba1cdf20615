// The client of the outside identity provider: the browser authorization, the code-for-token
// exchange, the user-info request and the logout.
//
// It has its own transport, whose base is the identity provider's address from the sign-in
// settings. The token exchange sends a form body; the authorization's result is the body text
// itself (the browser's form post once the PKCE server's hook has served it); the user-info
// request carries the "auth0" bearer scheme.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/api/resource_api.h"
#include "core/model/auth0_user.h"
#include "core/model/oauth_token.h"

namespace kalvex::core {

class Auth0ApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> getAuth0UserInfo();
  Auth0User getAuth0UserInfo_decode(const std::string& body);

  // The form fields in this order; an absent value leaves its field out.
  Task<ApiAnswer> exchangeForAuth0Token(std::optional<std::string> grantType,
                                        std::optional<std::string> clientId,
                                        std::optional<std::string> code,
                                        std::optional<std::string> redirectUri,
                                        std::optional<std::string> codeVerifier);
  OAuthToken exchangeForAuth0Token_decode(const std::string& body);

  // The scopes go out as one "scope" parameter joined by blanks; an absent redirect address,
  // response mode or nonce adds no parameter. The nonce, last, is what the ID token must carry
  // back.
  Task<ApiAnswer> authorizeAuth0(std::string audience, std::vector<std::string> scopes,
                                 std::string responseType, std::string clientId,
                                 std::string codeChallengeMethod, std::string codeChallenge,
                                 std::optional<std::string> responseMode, std::string prompt,
                                 std::optional<std::string> redirectUri, std::string state,
                                 std::optional<std::string> nonce = std::nullopt);
  // The body as UTF-8 text, without the serializer.
  std::string authorizeAuth0_decode(const std::string& body);

  Task<ApiAnswer> auth0Logout(std::string clientId);
  std::string auth0Logout_decode(const std::string& body);
};

class Auth0Api : public ResourceApi<Auth0ApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  // Fails with "Authentication undefined: auth0" before any token exchange since start.
  Task<Auth0User> getAuth0UserInfo();
  Task<OAuthToken> exchangeForAuth0Token(std::optional<std::string> grantType,
                                         std::optional<std::string> clientId,
                                         std::optional<std::string> code,
                                         std::optional<std::string> redirectUri,
                                         std::optional<std::string> codeVerifier);
  Task<std::string> authorizeAuth0(std::string audience, std::vector<std::string> scopes,
                                   std::string responseType, std::string clientId,
                                   std::string codeChallengeMethod, std::string codeChallenge,
                                   std::optional<std::string> responseMode, std::string prompt,
                                   std::optional<std::string> redirectUri, std::string state,
                                   std::optional<std::string> nonce = std::nullopt);
  Task<std::string> auth0Logout(std::string clientId);
};

}  // namespace kalvex::core
