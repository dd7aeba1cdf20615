/*
 * Serves the current user. snapshot reads the stored current identifier and its profile and passes
 * that profile to State. update and select run inside database_.write. clear removes the current
 * identifier only when no stored profile can be read for it. currentId_, userSubscription_ and
 * currentUserSubscription_ hold the shared stream state: the current-user subscription reacts to
 * each change of identifier by dropping the followed user, re-sending it, or following a new
 * user's profile stream. Every push goes to the single socket_. Caught failures pass through
 * rethrowIfAnswered, which lets some of them escape as they are.
 */
#include "server/user/user_internal_server.h"

#include <exception>

#include "common/answered_failure.h"
#include "common/console_line.h"
#include "common/errors.h"
#include "facades/facade_error.h"
#include "server/runtime/state.h"

namespace kalvex::server {

using storage::textForm;

namespace {

// The access token of the sign-in in progress, or "" when the sign-in state holds none.
std::string heldAccessToken() {
  // Each level of the held sign-in state may be empty: no entry, an empty entry, or no auth0 part.
  // Any empty level gives "".
  const auto& pkce = State::instance().pkce.last();
  if (!pkce || !*pkce || !(*pkce)->auth0) return "";
  const auto& token = (*(*pkce)->auth0->oAuth).token;
  // A sign-in with no token yet also gives "".
  return token ? std::string(*token->accessToken) : std::string();
}

// Compares without stopping at the first difference, so the answer time tells nothing about
// how much of a guessed token was right.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // XOR leaves a set bit in difference for every byte that differs. Once a bit is set, OR keeps
  // it, so any single mismatch makes the result false.
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

UserInternalServer::UserInternalServer(database::Database& database, storage::UserDatabaseFacade& user,
                                       storage::CurrentUserDatabaseFacade& currentUser,
                                       LoopFuture<std::shared_ptr<core::UserApi>> internal)
    : database_(database), user_(user), currentUser_(currentUser), internal_(std::move(internal)) {}

UserInternalServer::~UserInternalServer() {
  // Both callbacks hold `this`, so both subscriptions are cancelled when the server goes.
  userSubscription_.cancel();
  currentUserSubscription_.cancel();
}

const std::vector<Endpoint>& UserInternalServer::endpoints() {
  if (!endpoints_) {
    using S = UserInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "update"), bindHandler(this, &S::update)),
        Endpoint::post(router, routeOf(routes, "select"), bindHandler(this, &S::select)),
        Endpoint::get(router, routeOf(routes, "snapshot"), bindHandler(this, &S::snapshot)),
        Endpoint::post(router, routeOf(routes, "clear"), bindHandler(this, &S::clear)),
        Endpoint::get(router, routeOf(routes, "stream"),
                      webSocketHandler([this](std::shared_ptr<WebSocket> socket) { openStream(std::move(socket)); })),
    };
  }
  return *endpoints_;
}

std::optional<core::UserProfile> UserInternalServer::currentProfile() {
  try {
    // The stored current identifier selects the profile. A failure of either read that is not
    // rethrown becomes none.
    return user_.snapshot(currentUser_.snapshot());
  } catch (const std::exception& e) {
    rethrowIfAnswered();  // a store that cannot be read is not a user who is not signed in
    printLine("attempted to get the current user, but the current user is not defined. We are just going to return "
              "null. Error: " +
              textForm(e) + ".");
    return std::nullopt;
  }
}

Task<core::ReturnedUserProfile> UserInternalServer::snapshot(Request&) {
  co_await database_.waitForOpen();
  core::ReturnedUserProfile answer;
  answer.user = currentProfile();
  // State is updated only when a profile was found; no user leaves State as it was.
  if (answer.user) State::instance().updateUser(answer.user);
  co_return answer;
}

core::UserProfile UserInternalServer::updateProfile(const Request& request) {
  // The inner catch adds the user's identifier to an update failure. The outer catch wraps that
  // message, or a parse failure, once more. State changes only after the update succeeds.
  try {
    const auto profile = record::fromJson<core::UserProfile>(request.json());
    core::UserProfile updated;
    try {
      updated = user_.update(profile);
    } catch (const std::exception& e) {
      rethrowIfAnswered();
      throw Exception("Unable to update the User from UserInternalServer. User: " + *profile.id +
                      " Error: " + textForm(e));
    }
    State::instance().updateUser(updated);
    return updated;
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw Exception("Error attempting to update a User from UserInternalServer. Error: " + textForm(e) + " ");
  }
}

Task<core::UserProfile> UserInternalServer::update(Request& request) {
  // Parsing, the update and the State change all run inside one database_.write call.
  core::UserProfile updated = co_await database_.write([&] { return updateProfile(request); });
  co_return updated;
}

bool UserInternalServer::authorizedToSelect(const Request& request) const {
  const std::string token = heldAccessToken();
  // With no token held, every select is refused. Without this check, a caller sending just "Bearer
  // " would match an empty token.
  if (token.empty() || !request.hasHeader("Authorization")) return false;
  // The header must equal "Bearer " plus the token exactly, including case and spacing.
  return sameSecret(request.header("Authorization"), "Bearer " + token);
}

core::UserProfile UserInternalServer::selectUser(const Request& request) {
  try {
    const auto user = record::fromJson<core::Auth0User>(request.json());
    // Without metadata there is no globalId to select, so the request fails before anything is
    // written.
    if (!user.userMetadata) throw Exception("Cannot select a User if the Auth0 Metadata is null.");
    // Stores the globalId as the current user and returns the identifier used to read the profile
    // back.
    const std::string id = currentUser_.create(*user.userMetadata->globalId);
    try {
      return user_.snapshot(id);
    } catch (const std::exception& e) {
      rethrowIfAnswered();
      throw Exception(
          "Error attempting to return the selected User from UserInternalServer. \n"
          "              Ensure that you have created the user in the users db before calling select. \n"
          "              Error: " +
          textForm(e));
    }
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw Exception("Error attempting to select the current user from UserInternalServer. Error: " + textForm(e) +
                    " ");
  }
}

Task<Result> UserInternalServer::select(Request& request) {
  if (!authorizedToSelect(request)) {
    // The refusal comes before waiting for the database: status 401 with no body.
    Response refused(401);
    co_return refused;
  }
  co_await database_.waitForOpen();
  // What the selection wrote stays when reading the user back fails, as each write did alone.
  std::exception_ptr failure;
  const std::optional<core::UserProfile> made = co_await database_.write([&]() -> std::optional<core::UserProfile> {
    try {
      return selectUser(request);
    } catch (...) {
      // The exception is stored instead of thrown, so the write callback itself always returns
      // normally.
      failure = std::current_exception();
      return std::nullopt;
    }
  });
  // The caller gets the original exception once the write has finished. Without a failure, made
  // always holds a profile.
  if (failure) std::rethrow_exception(failure);
  core::UserProfile selected = *made;
  co_return selected;
}

Task<Result> UserInternalServer::clear(Request&) {
  co_await database_.waitForOpen();
  std::string id;
  try {
    id = currentUser_.snapshot();
  } catch (const std::exception&) {
    // A read failure that is not rethrown leaves id empty, which skips the existence check below
    // and goes straight to removing.
    rethrowIfAnswered();
  }
  printLine(id);
  // Clearing is refused only when the profile reads successfully. A profile that fails to read
  // counts as gone.
  if (!id.empty()) {
    bool found = false;
    try {
      user_.snapshot(id);
      found = true;
    } catch (const std::exception&) {
      rethrowIfAnswered();
      printLine("User does not exist due to error being thrown");
    }
    if (found) {
      throw Exception("Unable to clear user directly. Please clear user through the UsersApi.disconnect functionality");
    }
  }
  // After the removal, the stream drops its user and the socket receives "" for no user.
  co_await database_.write([&] { currentUser_.remove(); });
  currentId_.clear();
  stopFollowingUser();
  emitUserToSockets(std::nullopt);
  Response noContent(204);
  co_return noContent;
}

// ---- the stream ----

void UserInternalServer::openStream(std::shared_ptr<WebSocket> socket) {
  // The same socket keeps its place. A different socket closes the previous one first.
  if (socket_ != socket) {
    if (socket_) socket_->close();
    socket_ = std::move(socket);
  }
  // A stream pass is started on every call, even for the same socket, so reopening re-sends the
  // current state.
  asio::co_spawn(socket_->executor(), stream(), asio::detached);
}

Task<void> UserInternalServer::stream() {
  try {
    co_await database_.waitForOpen();
    // Only the first pass subscribes. Later passes re-send the profile of currentId_ through
    // encodeUser.
    if (!currentUserSubscription_.active()) {
      followCurrentUser();
    } else {
      emitUserToSockets(encodeUser(currentId_));
    }
  } catch (const std::exception& e) {
    printLine("The user stream could not be served. Error: " + textForm(e));
  }
}

void UserInternalServer::followCurrentUser() {
  auto& controller = currentUser_.stream();
  // When others already follow the facade, its watch was running and the call above re-added
  // the current identifier before this server listened; start from that identifier ourselves,
  // or the stream would report no user until the next change.
  const bool watchWasRunning = controller.listenerCount() > 0;
  currentUserSubscription_ =
      controller.subscribe([this](const std::optional<std::string>& id) { onCurrentUser(id); });
  if (watchWasRunning) {
    std::optional<std::string> id;
    try {
      id = currentUser_.snapshot();
    } catch (const std::exception&) {
    }
    onCurrentUser(id);
  }
}

void UserInternalServer::onCurrentUser(const std::optional<std::string>& id) {
  try {
    // Three cases: no identifier drops the followed user, the same identifier re-sends a fresh
    // read, and a new identifier switches subscriptions.
    if (!id) {
      stopFollowingUser();
      emitUserToSockets(std::nullopt);
      currentId_.clear();
    } else if (*id == currentId_) {
      emitUserToSockets(encodeUser(*id));
    } else {
      followUser(*id);
    }
  } catch (const std::exception& e) {
    printLine("The user stream could not follow the current user. Error: " + textForm(e));
  }
}

void UserInternalServer::followUser(const std::string& id) {
  // The previous profile subscription is cancelled first, so at most one user's changes reach the
  // socket.
  stopFollowingUser();
  userSubscription_ = user_.stream(id).subscribe(
      [this](const core::UserProfile& profile) { emitUserToSockets(dumpJson(record::toJson(profile))); });
  // currentId_ changes only after the new subscription is made, so a failed subscribe leaves the
  // old identifier in place.
  currentId_ = id;
}

void UserInternalServer::stopFollowingUser() { userSubscription_.cancel(); }

std::optional<std::string> UserInternalServer::encodeUser(const std::string& id) {
  try {
    return dumpJson(record::toJson(user_.snapshot(id)));
  } catch (const std::exception& e) {
    printLine("could not find our user based on the current id " + id +
              ". So we are going to just send a Null Profile. Error: " + textForm(e) + ".");
    return std::nullopt;
  }
}

void UserInternalServer::emitUserToSockets(const std::optional<std::string>& value) {
  // With no open socket the value is dropped. No profile goes out as an empty text.
  if (socket_ && socket_->isOpen()) socket_->send(value.value_or(""));
}

}  // namespace kalvex::server
