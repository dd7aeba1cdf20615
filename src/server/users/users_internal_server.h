// The users who have signed in on this machine: list them, sign one in from the OAuth token of
// a finished browser sign-in, and disconnect one.
//
//   GET  /users                          the stored users, newest first
//   POST /users/authenticate/from_token  the token's ID token checked (signature with the
//                                        identity provider's published keys, issuer, audience,
//                                        authorized party, issue time, expiry, nonce); the
//                                        provider's user info fetched and its subject matched;
//                                        the token stored with the user found or created, in one
//                                        transaction; the user selected and published on State
//   POST /users/<user>/disconnect        the user deleted, the current user cleared (not
//                                        awaited), the remaining users answered
//
// Only the caller holding the access token of the sign-in in progress may authenticate; others
// get 401. Tokens are never logged nor put into failure texts.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "core/api/auth0_api.h"
#include "core/api/user_api.h"
#include "core/api/users_api.h"
#include "core/model/auth0_user.h"
#include "core/model/oauth_token.h"
#include "core/model/pkce.h"
#include "core/model/user_profile.h"
#include "core/model/users.h"
#include "database/database.h"
#include "facades/user_facades.h"
#include "server/auth0/auth0_internal_server.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"
#include "server/users/id_token.h"
#include "server/users/sign_in_link.h"

namespace kalvex::server {

class UsersInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> routes{{
      {"snapshot", "/users"},
      {"connect", "/users/authenticate/from_token"},
      {"disconnect", "/users/<user>/disconnect"},
  }};

  // The identity provider's published signing keys, under its address.
  static constexpr std::string_view kSigningKeysPath = "/.well-known/jwks.json";

  // `internal` is the loopback users client, `user` the loopback user client (the same future
  // the user server holds); `auth0` holds the identity-provider client.
  UsersInternalServer(database::Database& database, storage::UsersDatabaseFacade& users,
                      LoopFuture<std::shared_ptr<core::UsersApi>> internal,
                      LoopFuture<std::shared_ptr<core::UserApi>> user,
                      Auth0InternalServer& auth0 = Auth0InternalServer::instance());
  UsersInternalServer(const UsersInternalServer&) = delete;
  UsersInternalServer& operator=(const UsersInternalServer&) = delete;

  Router router;
  const std::vector<Endpoint>& endpoints();

  // ---- routes ----
  Task<Result> connect(Request& request);
  Task<core::Users> snapshot(Request& request);
  Task<core::Users> disconnect(Request& request);

  // The PKCE server's side of the sign-in; unlinked, every token is refused for want of a nonce.
  void linkSignIn(SignInLink link) { signIn_ = std::move(link); }

  LoopFuture<std::shared_ptr<core::UsersApi>> internal() const { return internal_; }
  LoopFuture<std::shared_ptr<core::UserApi>> user() const { return user_; }

 private:
  Task<core::UserProfile> authenticate(core::OAuthToken token);
  // The identity provider's key set, fetched through its client at each authentication.
  Task<Json> signingKeys(core::Auth0Api& api);
  // The provider's user info as it answered it, for the claims its record does not keep.
  Task<Json> userInfo(core::Auth0Api& api);
  // The stored user of the metadata's global identifier, created from `user` when missing.
  void findOrCreate(const core::Auth0User& user);

  database::Database& database_;
  storage::UsersDatabaseFacade& users_;
  LoopFuture<std::shared_ptr<core::UsersApi>> internal_;
  LoopFuture<std::shared_ptr<core::UserApi>> user_;
  Auth0InternalServer& auth0_;
  SignInLink signIn_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
