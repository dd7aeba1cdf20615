// User facades: the users who signed in on this machine (UsersDatabaseFacade), one user with a
// stream of its profile (UserDatabaseFacade), and the current user's identifier with its own
// stream (CurrentUserDatabaseFacade). A user's "cloud_key" and identity access tokens are sealed
// by the store's column layer.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

#include "common/stream.h"
#include "core/model/auth0_user.h"
#include "core/model/user_profile.h"
#include "core/model/users.h"
#include "database/database.h"

namespace kalvex::storage {

class UsersDatabaseFacade {
 public:
  UsersDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Users snapshot();
  core::UserProfile create(const core::Auth0User& user);
  bool remove(const std::string& id);

 private:
  database::Database& db_;
  std::string mode_;
};

class UserDatabaseFacade {
 public:
  // The loop delivers the profile that a repeated stream() call adds, after the caller has had
  // the chance to listen.
  UserDatabaseFacade(database::Database& db, std::string mode, boost::asio::io_context& loop)
      : db_(db), mode_(std::move(mode)), loop_(loop) {}
  UserDatabaseFacade(const UserDatabaseFacade&) = delete;
  UserDatabaseFacade& operator=(const UserDatabaseFacade&) = delete;
  ~UserDatabaseFacade();

  core::UserProfile snapshot(const std::string& id);
  core::UserProfile update(const core::UserProfile& profile);
  // Follows one user at a time for every listener of the controller.
  Subject<core::UserProfile>& stream(const std::string& id);

 private:
  void watchUser(const std::string& id);

  database::Database& db_;
  std::string mode_;
  boost::asio::io_context& loop_;
  Subject<core::UserProfile> controller_;
  Subscription subscription_;
  std::optional<std::string> watchedUserId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CurrentUserDatabaseFacade {
 public:
  CurrentUserDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  CurrentUserDatabaseFacade(const CurrentUserDatabaseFacade&) = delete;
  CurrentUserDatabaseFacade& operator=(const CurrentUserDatabaseFacade&) = delete;
  ~CurrentUserDatabaseFacade() { subscription_.cancel(); }

  std::string snapshot();
  std::string create(const std::string& uid);
  bool remove();
  Subject<std::optional<std::string>>& stream();

 private:
  database::Database& db_;
  std::string mode_;
  Subject<std::optional<std::string>> controller_;
  Subscription subscription_;
};

}  // namespace kalvex::storage
