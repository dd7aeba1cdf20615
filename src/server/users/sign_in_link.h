// What the users server needs of the PKCE server's sign-in: the nonce the exchanged token's ID
// token must carry, and how to store that token once every check passed.
#pragma once

#include <functional>
#include <string>

#include "core/model/oauth_token.h"

namespace kalvex::server {

struct SignInLink {
  // "" for a token the PKCE server did not exchange.
  std::function<std::string(const std::string& accessToken)> nonceFor;
  // Called within the users server's store transaction.
  std::function<void(const core::OAuthToken&)> keepToken;
};

}  // namespace kalvex::server
