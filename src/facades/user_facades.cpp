/*
 * Keeps the users table, one followed user and the single current-user row, each behind a
 * local-mode check. UsersDatabaseFacade lists, creates and deletes user rows. UserDatabaseFacade
 * reads and patches one user and feeds its profile to a Subject from a database watch, moving that
 * watch when stream() is asked for another id. CurrentUserDatabaseFacade keeps at most one row
 * with id 0 holding a uid, and streams it from a watch of that table. After each write, the
 * returned profile is read back from the store.
 */
#include "facades/user_facades.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "common/console_line.h"
#include "facades/facade_error.h"
#include "facades/package/package.h"

namespace kalvex::storage {

using database::MoorCurrentUser;
using database::MoorUser;

core::Users UsersDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet. UsersDatabaseFacade(snapshot)");
  core::Users out;
  // The list is reversed after packaging, so the last row allUsers yields comes first.
  for (const auto& row : db_.allUsers()) out.iterable.push_back(Package::userProfile(mode_, row));
  std::reverse(out.iterable.begin(), out.iterable.end());
  return out;
}

core::UserProfile UsersDatabaseFacade::create(const core::Auth0User& user) {
  requireLocal(mode_, "Cloud not implemented yet. UsersDatabaseFacade(create)");
  // The metadata's global id becomes the row id, so a user without metadata has no id and is
  // refused before anything is written.
  if (!user.userMetadata) {
    throw FacadeError(
        "Cannot Create a new User without a userMetadata object from AuthO, Because we use this global_id to generate "
        "our id.");
  }
  // Taken once, so a user missing both dates gets the same time for created_at and updated_at.
  const DateTime now = DateTime::now().toLocal();
  const std::string id = *user.userMetadata->globalId;
  MoorUser row{.id = id,
               .name = user.name,
               .picture = user.picture,
               .email = user.email,
               .created_at = user.createdAt.value_or(now),
               .email_verified = user.emailVerified,
               .family_name = user.familyName,
               .given_name = user.givenName,
               .identities = user.identities,
               .nickname = user.nickname,
               .updated_at = user.updatedAt.value_or(now),
               .username = user.username,
               .user_metadata = user.userMetadata,
               .locale = user.locale,
               .user_id = user.userId,
               .last_ip = user.lastIp,
               .last_login = user.lastLogin,
               .logins_count = user.loginsCount,
               .blocked_for = user.blockedFor,
               .guardian_authenticators = user.guardianAuthenticators};
  // Every new user starts with a dark theme and font size 16, whatever the input holds.
  row.aesthetics = core::Aesthetics{.theme = core::Theme{.dark = true}, .font = core::Font{.size = 16}};
  db_.createUser(row);
  return Package::userProfile(mode_, db_.getUser(id));
}

bool UsersDatabaseFacade::remove(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet. UsersDatabaseFacade(delete)");
  // Lookup and delete both run inside wrapFailure, so a failure of either comes back with this
  // text. The result is true only when a row was deleted.
  return wrapFailure("UsersDatabaseFacade Deletion failed. Error: ", [&] { return db_.deleteUser(db_.getUser(id)) > 0; });
}

// Queued emissions hold their own copy of alive_, so setting it false makes any still waiting on
// the loop do nothing. Cancelling the subscription stops the watch callback, which captures this.
UserDatabaseFacade::~UserDatabaseFacade() {
  *alive_ = false;
  subscription_.cancel();
}

core::UserProfile UserDatabaseFacade::snapshot(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet. UserDatabaseFacade(snapshot)");
  MoorUser row;
  try {
    row = db_.getUser(id);
  } catch (const std::exception& e) {
    // rethrowIfAnswered sees the error first. Whatever it lets through is rethrown as a
    // FacadeError carrying the original text.
    rethrowIfAnswered();
    throw FacadeError("Cannot retrieve a snapshot of the user. Likely because it does not exist. Error " + textForm(e));
  }
  return Package::userProfile(mode_, row);
}

core::UserProfile UserDatabaseFacade::update(const core::UserProfile& profile) {
  requireLocal(mode_, "Cloud not implemented yet. UserDatabaseFacade(update)");
  MoorUser row;
  try {
    row = db_.getUser(*profile.id);
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw FacadeError("Cannot Find the User within our users table. The User does not exist. User: " +
                      record::toString(profile) + " \n Error: " + textForm(e));
  }
  // Only fields present in the profile overwrite the row. updated_at is always written, with the
  // profile's value or the current time. aesthetics is read unconditionally, so the profile must
  // carry it.
  if (profile.picture) row.picture = profile.picture;
  if (profile.email) row.email = profile.email;
  if (profile.username) row.username = profile.username;
  if (profile.created && profile.created->value) row.created_at = profile.created->value;
  row.updated_at = profile.updated && profile.updated->value ? *profile.updated->value : DateTime::now().toLocal();
  row.aesthetics = *profile.aesthetics;
  // An update that changes no rows only prints a line; the profile is still read back and
  // returned.
  if (!db_.updateUser(row)) printLine("No rows were affected by this operation.");
  return Package::userProfile(mode_, db_.getUser(*profile.id));
}

Subject<core::UserProfile>& UserDatabaseFacade::stream(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet. UserDatabaseFacade(Stream)");
  // With the same id again, the watch is already running, so the current profile is read now and
  // its emission is posted. For example, stream("a") followed by stream("a") watches once and
  // sends a's profile once more, while stream("b") moves the one watch to b for every listener.
  if (watchedUserId_ == id) {
    const core::UserProfile profile =
        wrapFailure("Attempted to get a new User in the UserStream, but failed. Error: ", [&] { return snapshot(id); });
    // alive is copied into the task, so the check stays valid if this object is destroyed before
    // the loop runs the task.
    boost::asio::post(loop_, [this, alive = alive_, profile] {
      if (*alive) controller_.emit(profile);
    });
    return controller_;
  }
  watchedUserId_ = id;
  watchUser(id);
  return controller_;
}

void UserDatabaseFacade::watchUser(const std::string& id) {
  // Cancelled first, so at most one watch feeds controller_.
  subscription_.cancel();
  // Errors of the watch (no such row) reach no listener.
  subscription_ = db_.watchUser(id).subscribe(
      [this](const MoorUser& row) { controller_.emit(Package::userProfile(mode_, row)); }, [](std::exception_ptr) {});
}

std::string CurrentUserDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet. CurrentUserDatabaseFacade(snapshot)");
  return wrapFailure("Current User is undefined. Error: ", [&] { return db_.getCurrentUser().uid; });
}

std::string CurrentUserDatabaseFacade::create(const std::string& uid) {
  requireLocal(mode_, "Cloud not implemented yet. CurrentUserDatabaseFacade(create)");
  if (uid.empty()) throw FacadeError("Cannot Create(set) a current user with a uid that is empty.");
  // Any existing row is deleted before the insert, so the table keeps a single row with id 0.
  if (!db_.allCurrentUsers().empty()) remove();
  db_.createCurrentUser(MoorCurrentUser{.id = 0, .uid = uid});
  return uid;
}

bool CurrentUserDatabaseFacade::remove() {
  requireLocal(mode_, "Cloud not implemented yet. CurrentUserDatabaseFacade(delete)");
  return wrapFailure("CurrentUserDatabaseFacade Deletion failed. Error: ",
                     [&] { return db_.deleteCurrentUser(db_.getCurrentUser()) > 0; });
}

Subject<std::optional<std::string>>& CurrentUserDatabaseFacade::stream() {
  requireLocal(mode_, "Cloud not implemented yet. CurrentUserDatabaseFacade(Stream)");
  // The first call only subscribes and returns; the watch then emits the first row's uid, or
  // nullopt for an empty table. Later calls emit the current uid before returning, so only
  // listeners already attached receive it. An unset user prints a line and emits nullopt.
  if (!subscription_.active()) {
    subscription_ = db_.watchCurrentUsers().subscribe([this](const std::vector<MoorCurrentUser>& rows) {
      controller_.emit(rows.empty() ? std::nullopt : std::optional<std::string>(rows.front().uid));
    });
    return controller_;
  }
  try {
    controller_.emit(snapshot());
  } catch (const std::exception& e) {
    printLine("attempted to Stream the current user but the current has not been set. error: " + textForm(e));
    controller_.emit(std::nullopt);
  }
  return controller_;
}

}  // namespace kalvex::storage
