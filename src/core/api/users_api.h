// The loopback client of the stored users: read them, disconnect one, sign one in from an OAuth
// token.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/oauth_token.h"
#include "core/model/user_profile.h"
#include "core/model/users.h"

namespace kalvex::core {

class UsersApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> usersSnapshot();
  Users usersSnapshot_decode(const std::string& body);
  Task<ApiAnswer> usersDisconnectUser(std::string user);
  Users usersDisconnectUser_decode(const std::string& body);
  Task<ApiAnswer> authenticateFromOauthToken(OAuthToken token);
  UserProfile authenticateFromOauthToken_decode(const std::string& body);
};

class UsersApi : public ResourceApi<UsersApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Users> usersSnapshot();
  Task<Users> usersDisconnectUser(std::string user);
  Task<UserProfile> authenticateFromOauthToken(OAuthToken token);
};

}  // namespace kalvex::core
