// The user server on a real store in a fresh temporary data directory, served by a real runtime
// (the service's middlewares) on an ephemeral loopback port.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/model/auth0_user.h"
#include "core/model/pkce.h"
#include "database/database.h"
#include "facades/secrets/key_store.h"
#include "facades/secrets/sealing_key.h"
#include "facades/user_facades.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"
#include "server/runtime/state.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "server/support/served_store.h"
#include "server/user/user_internal_server.h"

namespace kalvex::server::testing {

// Each instance owns its own loop thread, store and listener; every store or State access below
// goes through loop_.call, which runs the lambda on that thread and hands back its result, so
// captures by reference stay valid.
class UserService {
 public:
  // `writeLock`: how long a write waits for another program's lock on the store.
  explicit UserService(database::WriteLock::Limits writeLock = {}) : writeLock_(writeLock) {
    data_ = freshDataDirectory("kalvex-user-");
    port_ = listenOn(loop_, [this] { build(); }, listener_);
  }

  ~UserService() {
    // Teardown runs on the loop thread: the shared State is emptied first so no later test sees
    // this user, then the listener and server stop before the facades and the database they were
    // built from, which goes last.
    loop_.call([this] {
      State::instance().update(nullptr, std::nullopt);
      listener_.reset();
      server_.reset();
      bridgeWatch_.cancel();
      user_.reset();
      currentUser_.reset();
      users_.reset();
      database_.reset();
      return 0;
    });
    // The error_code overload never throws, so a directory that cannot be removed does not fail
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  unsigned port() const { return port_; }

  HttpResult call(const std::string& method, const std::string& target,
                  const std::string& body = "", std::vector<std::string> headers = {}) {
    // Only a non-empty body gets the JSON content type; headers is taken by value, so the caller's
    // vector is untouched.
    if (!body.empty()) headers.push_back("Content-Type: application/json");
    return httpCall(port_, method, target, headers, body);
  }

  // Stores a user whose global identifier is `id` (as the users server does at sign-in).
  void storeUser(const std::string& id) {
    loop_.call([&] {
      core::Auth0User user;
      user.name = "Name of " + id;
      user.email = id + "@example.com";
      user.userMetadata = core::Auth0UserMetadata{.globalId = id, .cloudKey = "cloud-" + id};
      users_->create(user);
      return 0;
    });
  }
  void deleteUser(const std::string& id) {
    loop_.call([&] { return users_->remove(id); });
  }
  void setCurrentUser(const std::string& id) {
    loop_.call([&] { return currentUser_->create(id); });
  }
  // The current-user row's identifier, or none.
  std::optional<std::string> currentUser() {
    return loop_.call([&] {
      auto rows = database_->allCurrentUsers();
      // Only the first row is reported; an empty table gives none.
      return rows.empty() ? std::nullopt : std::optional<std::string>(rows.front().uid);
    });
  }

  // The sign-in state holds this access token (or, for "", no token at all).
  void signInWithToken(const std::string& accessToken) {
    loop_.call([&] {
      core::Auth0 auth0{.domain = "http://127.0.0.1:9",
                        .client = "client",
                        .audience = "audience",
                        .redirects = core::Auth0Redirects{},
                        .oAuth = core::OAuth{}};
      // With an empty token the oAuth record is still present, just with no token set.
      if (!accessToken.empty()) {
        auth0.oAuth->token = record::fromJson<core::OAuthToken>(Json{{"access_token", accessToken},
                                                                     {"token_type", "Bearer"},
                                                                     {"expires_in", 60},
                                                                     {"scope", "openid"}});
      }
      // Replaces the published PKCE settings with ones holding only these Auth0 settings.
      State::instance().updatePKCE(std::make_shared<core::PKCE>(core::PKCE{.auth0 = auth0}));
      return 0;
    });
  }

  std::optional<core::UserProfile> publishedUser() {
    // last() wraps the published optional, so both never-published and published-as-none come back
    // as none.
    return loop_.call([] { return State::instance().user.last().value_or(std::nullopt); });
  }
  void publishUser(std::optional<core::UserProfile> user) {
    loop_.call([&] {
      State::instance().updateUser(user);
      return 0;
    });
  }

  // Follows the current-user facade the way the host bridge does, before any socket connects.
  void followLikeTheHostBridge() {
    loop_.call([this] {
      // The subscription lives in bridgeWatch_ until the destructor cancels it; its handler
      // ignores every value.
      bridgeWatch_ =
          server_->currentUserFacade().stream().subscribe([](const std::optional<std::string>&) {});
      return 0;
    });
  }

  LoopThread& loop() { return loop_; }
  std::filesystem::path storeFile() const { return storeFileIn(data_); }

 private:
  void build() {
    // Runs on the loop thread through listenOn; the store is opened before any facade is built
    // over it.
    database_ = testStore(loop_.io(), data_, keys_, {}, writeLock_);
    database_->open();
    users_ = std::make_unique<storage::UsersDatabaseFacade>(*database_, "LOCAL");
    user_ = std::make_unique<storage::UserDatabaseFacade>(*database_, "LOCAL", loop_.io());
    currentUser_ = std::make_unique<storage::CurrentUserDatabaseFacade>(*database_, "LOCAL");
    // The UserApi future is left unset here.
    server_ = std::make_unique<UserInternalServer>(*database_, *user_, *currentUser_,
                                                   LoopFuture<std::shared_ptr<core::UserApi>>());
    // The listener is made last, after the server it mounts and everything that server was built
    // from.
    listener_ = serviceListener(loop_.executor(), {mount(*server_)});
  }

  database::WriteLock::Limits writeLock_;
  std::filesystem::path data_;
  LoopThread loop_;
  storage::MemoryKeyStore keys_;
  std::unique_ptr<database::Database> database_;
  std::unique_ptr<storage::UsersDatabaseFacade> users_;
  std::unique_ptr<storage::UserDatabaseFacade> user_;
  std::unique_ptr<storage::CurrentUserDatabaseFacade> currentUser_;
  std::unique_ptr<UserInternalServer> server_;
  Subscription bridgeWatch_;
  std::unique_ptr<RuntimeListener> listener_;
  // Zero until listenOn returns the bound port.
  unsigned port_ = 0;
};

}  // namespace kalvex::server::testing
