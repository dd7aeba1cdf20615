// The loopback client of the OS routes: the whole sign-in and sign-out.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/user_profile.h"
#include "core/model/users.h"

namespace kalvex::core {

class OSApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> signIntoOS();
  UserProfile signIntoOS_decode(const std::string& body);
  Task<ApiAnswer> signOutOfOS();
  Users signOutOfOS_decode(const std::string& body);
};

class OSApi : public ResourceApi<OSApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<UserProfile> signIntoOS();
  Task<Users> signOutOfOS();
};

}  // namespace kalvex::core
