// The current user of this machine (the user the last sign-in selected): read it, update a
// stored profile, select a stored user, forget the current user after its record is gone, and a
// websocket that pushes the current user's profile whenever it changes.
//
// The stream serves one socket at a time (a new socket closes the previous one) and never reads
// from it. A profile goes out as its compact JSON text; "no user" goes out as an empty text.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/user_api.h"
#include "core/model/returned_user_profile.h"
#include "core/model/user_profile.h"
#include "database/database.h"
#include "facades/user_facades.h"
#include "server/runtime/endpoint.h"
#include "server/http/websocket.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

class UserInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> routes{{
      {"snapshot", "/user"},
      {"update", "/user/update"},
      {"select", "/user/select"},
      {"stream", "/user/stream"},
      {"clear", "/user/clear"},
  }};

  // `internal` is the loopback user client that the users server, the OS server and the host
  // bridge take from here; this server never calls it.
  UserInternalServer(database::Database& database, storage::UserDatabaseFacade& user,
                     storage::CurrentUserDatabaseFacade& currentUser,
                     LoopFuture<std::shared_ptr<core::UserApi>> internal);
  UserInternalServer(const UserInternalServer&) = delete;
  UserInternalServer& operator=(const UserInternalServer&) = delete;
  ~UserInternalServer();

  Router router;
  const std::vector<Endpoint>& endpoints();

  // ---- routes ----
  // Never fails for want of a current user: answers without "user" instead.
  Task<core::ReturnedUserProfile> snapshot(Request& request);
  Task<core::UserProfile> update(Request& request);
  // Only for the caller that holds the access token of the sign-in in progress; others get 401.
  Task<Result> select(Request& request);
  // Refused while the current user's record still exists (users are cleared by disconnecting).
  Task<Result> clear(Request& request);
  // A new client of "/user/stream": it becomes the only one served.
  void openStream(std::shared_ptr<WebSocket> socket);

  // The current-user facade, which the host bridge follows.
  storage::CurrentUserDatabaseFacade& currentUserFacade() { return currentUser_; }
  LoopFuture<std::shared_ptr<core::UserApi>> internal() const { return internal_; }

 private:
  // The current user's stored profile, or none (with a console line).
  std::optional<core::UserProfile> currentProfile();
  bool authorizedToSelect(const Request& request) const;
  core::UserProfile updateProfile(const Request& request);
  core::UserProfile selectUser(const Request& request);
  Task<void> stream();
  // Subscribes to the current-user stream; kept until the server goes.
  void followCurrentUser();
  void onCurrentUser(const std::optional<std::string>& id);
  void followUser(const std::string& id);
  void stopFollowingUser();
  // The stored profile's JSON text, or none (with a console line) when it cannot be read.
  std::optional<std::string> encodeUser(const std::string& id);
  void emitUserToSockets(const std::optional<std::string>& value);

  database::Database& database_;
  storage::UserDatabaseFacade& user_;
  storage::CurrentUserDatabaseFacade& currentUser_;
  LoopFuture<std::shared_ptr<core::UserApi>> internal_;
  Subscription currentUserSubscription_;
  Subscription userSubscription_;
  std::string currentId_;
  std::shared_ptr<WebSocket> socket_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
