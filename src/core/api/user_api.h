// The loopback client of the current user: read, select and clear it.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/auth0_user.h"
#include "core/model/returned_user_profile.h"
#include "core/model/user_profile.h"

namespace kalvex::core {

// Request methods return the raw ApiAnswer, and each _decode method reads a body into that
// operation's result type; clearUser has no decode method because it returns nothing.
class UserApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> userSnapshot();
  ReturnedUserProfile userSnapshot_decode(const std::string& body);
  Task<ApiAnswer> selectUser(Auth0User user);
  UserProfile selectUser_decode(const std::string& body);
  Task<ApiAnswer> clearUser();
};

// Owns its UserApiDelegate over the shared transport; clearUser completes with no value.
class UserApi : public ResourceApi<UserApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<ReturnedUserProfile> userSnapshot();
  Task<UserProfile> selectUser(Auth0User user);
  Task<void> clearUser();
};

}  // namespace kalvex::core
