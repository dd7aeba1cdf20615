// The whole browser sign-in and the sign-out, as two routes that drive the PKCE, users and user
// servers over the service's own loopback API.
//
//   POST /os/sign_in   challenge, browser authorization, token exchange, token sign-in; answers
//                      the signed-in user and releases the browser's waiting form post
//   POST /os/sign_out  the identity provider's logout, the sign-in state cleared, the current
//                      user disconnected, the browser sent to the web application's signed-out
//                      page; answers the remaining users
//
// It keeps no state of its own between requests. Neither route reads its request.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/os_api.h"
#include "core/api/user_api.h"
#include "core/api/users_api.h"
#include "core/model/user_profile.h"
#include "core/model/users.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"
#include "server/pkce/pkce_internal_server.h"

namespace kalvex::server {

class OSInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> routes{{
      {"login", "/os/sign_in"},
      {"logout", "/os/sign_out"},
  }};

  // `os` is the loopback client of these routes (for the host bridge and notifications; not
  // used here); `webApp` is the web application's base address (a setting), where the browser
  // goes after signing out. The identity-provider client is the PKCE server's.
  OSInternalServer(LoopFuture<std::shared_ptr<core::OSApi>> os, LoopFuture<std::shared_ptr<core::UsersApi>> users,
                   PKCEInternalServer& pkce, LoopFuture<std::shared_ptr<core::UserApi>> user, std::string webApp);
  OSInternalServer(const OSInternalServer&) = delete;
  OSInternalServer& operator=(const OSInternalServer&) = delete;

  Router router;
  const std::vector<Endpoint>& endpoints();

  // ---- routes ----
  Task<core::UserProfile> login(Request& request);
  Task<core::Users> logout(Request& request);

  LoopFuture<std::shared_ptr<core::OSApi>> internal() const { return os_; }

 private:
  std::string signedOutPage(const std::string& serviceId, const std::string& userId) const;

  LoopFuture<std::shared_ptr<core::OSApi>> os_;
  LoopFuture<std::shared_ptr<core::UsersApi>> users_;
  PKCEInternalServer& pkce_;
  LoopFuture<std::shared_ptr<core::UserApi>> user_;
  std::string webApp_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
