/*
 * Serves the users routes: it lists stored users, disconnects one, and signs one in from the token
 * of a browser sign-in. Sign-in runs in authenticate. It checks the ID token against the
 * provider's published keys and against the nonce obtained through signIn_, fetches the user info
 * and matches its subject, then stores token and user in one database write before selecting the
 * user and updating State. The sign-in state read from State::instance().pkce supplies both the
 * access token callers must present and the provider's domain and client. Disconnect removes the
 * user, starts clearing the current user in the background and answers with the users that remain.
 */
#include "server/users/users_internal_server.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "common/answered_failure.h"
#include "common/constant_time.h"
#include "common/errors.h"
#include "facades/facade_error.h"
#include "server/runtime/state.h"

namespace kalvex::server {

using storage::textForm;

namespace {

// Failure text that authenticate throws as std::logic_error when the sign-in state has no
// identity-provider settings or no OAuth token holder.
constexpr const char* kNoOAuthHolder =
    " Please Ensure that the state (PKCE) property has an auth0 with an internal oAuth property set";

// Whether the request carries the access token of the sign-in in progress as its bearer
// credential. Compared in constant time, so the answer time tells nothing of a guess.
bool carriesHeldToken(const Request& request) {
  const auto& last = State::instance().pkce.last();
  // Any missing link in the chain (no state, no provider settings, no OAuth holder, then below no
  // token or no Authorization header) means a plain refusal rather than a throw.
  if (!last || !*last || !(*last)->auth0 || !(*last)->auth0->oAuth.isSet()) return false;
  const auto& token = (*(*last)->auth0->oAuth).token;
  if (!token || !request.hasHeader("Authorization")) return false;
  // The header must equal "Bearer " followed by the access token exactly, so for token xyz the
  // header "bearer xyz" is refused.
  return equalInConstantTime(request.header("Authorization"), "Bearer " + *token->accessToken);
}

int64_t nowSeconds() {
  // Whole seconds since the Unix epoch by the system clock; verifyIdToken judges expiry against
  // this value.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The user's metadata from the ID token's claim named after the identity provider's address.
core::Auth0UserMetadata metadataOf(const JsonWebToken& idToken) {
  const auto& last = State::instance().pkce.last();
  if (!last || !*last || !(*last)->auth0) throw Exception("The sign-in state holds no identity-provider settings.");
  const std::string claim = *(*last)->auth0->domain + "/user_metadata";
  const auto it = idToken.claims.find(claim);
  if (it == idToken.claims.end() || !it->is_object()) {
    throw Exception("The ID token carries no user metadata (claim \"" + claim + "\").");
  }
  return record::fromJson<core::Auth0UserMetadata>(*it);
}

// The clear of a disconnect: started, never awaited, its outcome not looked at.
Task<void> clearQuietly(std::shared_ptr<core::UserApi> api) {
  // Only std::exception is caught, so such a failure ends here; the shared_ptr taken by value
  // keeps the client alive while the detached task runs.
  try {
    co_await api->clearUser();
  } catch (const std::exception&) {
  }
}

}  // namespace

UsersInternalServer::UsersInternalServer(database::Database& database, storage::UsersDatabaseFacade& users,
                                         LoopFuture<std::shared_ptr<core::UsersApi>> internal,
                                         LoopFuture<std::shared_ptr<core::UserApi>> user, Auth0InternalServer& auth0)
    : database_(database), users_(users), internal_(std::move(internal)), user_(std::move(user)), auth0_(auth0) {}

const std::vector<Endpoint>& UsersInternalServer::endpoints() {
  // The endpoints are built once on the first call, with each handler bound to this, so the server
  // must outlive the endpoints it hands out.
  if (!endpoints_) {
    using S = UsersInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "connect"), bindHandler(this, &S::connect)),
        Endpoint::get(router, routeOf(routes, "snapshot"), bindHandler(this, &S::snapshot)),
        Endpoint::post(router, routeOf(routes, "disconnect"), bindHandler(this, &S::disconnect)),
    };
  }
  return *endpoints_;
}

Task<core::Users> UsersInternalServer::snapshot(Request&) {
  co_await database_.waitForOpen();
  try {
    co_return users_.snapshot();
  } catch (const std::exception& e) {
    // rethrowIfAnswered gets the first say on the failure; only what it does not rethrow is
    // wrapped in the text below.
    rethrowIfAnswered();
    throw Exception("Error getting a snapshot of Users from UsersInternalServer. Error " + textForm(e));
  }
}

Task<core::Users> UsersInternalServer::disconnect(Request& request) {
  const std::string id = request.param("user");
  co_await database_.waitForOpen();
  // The removal is written before the clear starts, and the remaining users are read through the
  // loopback users client only after it.
  co_await database_.write([&] { users_.remove(id); });
  std::shared_ptr<core::UserApi> userApi = co_await user_.get();
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  // The task is detached, so the answer does not wait for the clear, and clearQuietly swallows any
  // failure of the clear.
  asio::co_spawn(executor, clearQuietly(userApi), asio::detached);
  std::shared_ptr<core::UsersApi> usersApi = co_await internal_.get();
  core::Users remaining = co_await usersApi->usersSnapshot();
  co_return remaining;
}

Task<Result> UsersInternalServer::connect(Request& request) {
  // The bearer check runs before the body is parsed, so a refused caller gets a 401 and its body
  // is never read.
  if (!carriesHeldToken(request)) {
    Response refused(401);
    co_return refused;
  }
  core::OAuthToken token = record::fromJson<core::OAuthToken>(request.json());
  core::UserProfile selected = co_await authenticate(std::move(token));
  co_return selected;
}

Task<Json> UsersInternalServer::signingKeys(core::Auth0Api& api) {
  std::string path(kSigningKeysPath);
  core::QueryPairs query;
  core::ApiBody body;
  std::vector<std::string> authNames;
  std::string method("GET");
  core::HeaderMap headers;
  // A plain GET of kSigningKeysPath through the provider client's transport, with no query, body,
  // auth names or extra headers; an answer without a body throws.
  core::ApiAnswer answer = co_await api.delegate().transport().send(std::move(path), std::move(query), std::move(body),
                                                                     std::move(authNames), std::move(method),
                                                                     std::move(headers));
  if (!answer.body) throw Exception("The identity provider published no signing keys.");
  Json keys = parseJson(*answer.body);
  co_return keys;
}

Task<Json> UsersInternalServer::userInfo(core::Auth0Api& api) {
  core::ApiAnswer answer = co_await api.delegate().getAuth0UserInfo();
  // Any status outside 200 to 299 fails, and so does a success with no body, such as a 204.
  if (answer.status < 200 || answer.status >= 300 || !answer.body) {
    throw Exception("The identity provider's user info answered " + std::to_string(answer.status) + ".");
  }
  Json info = parseJson(*answer.body);
  co_return info;
}

void UsersInternalServer::findOrCreate(const core::Auth0User& user) {
  const std::string& id = *user.userMetadata->globalId;
  // Matches on the metadata's global identifier: if a stored user already has that id, the store
  // is left untouched; otherwise the user is created. authenticate calls this inside its write.
  for (const core::UserProfile& stored : users_.snapshot().iterable) {
    if (*stored.id == id) return;
  }
  users_.create(user);
}

Task<core::UserProfile> UsersInternalServer::authenticate(core::OAuthToken token) {
  // The access token must also parse as a compact token, or this throws; the parsed result is not
  // kept.
  parseJsonWebToken(*token.accessToken, "access token");
  if (!token.idToken) throw Exception("The token answer carries no ID token.");
  const JsonWebToken idToken = parseJsonWebToken(*token.idToken, "ID token");

  // Waits until a sign-in state is present before its provider settings are read.
  LoopFuture<std::shared_ptr<core::PKCE>> published = firstPresent(State::instance().pkce);
  std::shared_ptr<core::PKCE> pkce = co_await published.get();
  if (!pkce->auth0 || !pkce->auth0->oAuth.isSet()) throw std::logic_error(kNoOAuthHolder);
  core::Auth0& auth0 = *pkce->auth0;

  std::shared_ptr<core::Auth0Api> api = co_await auth0_.internal();
  const Json keys = co_await signingKeys(*api);
  // When no sign-in link is set, or the PKCE server did not exchange this access token, the nonce
  // is empty and verifyIdToken refuses the token.
  const std::string nonce = signIn_.nonceFor ? signIn_.nonceFor(*token.accessToken) : std::string();
  verifyIdToken(idToken, keys, IdTokenExpectations{*auth0.domain, *auth0.client, nowSeconds(), nonce});

  const Json info = co_await userInfo(*api);
  // The user info must be about the user the ID token names (OpenID Connect Core 5.3.2).
  const auto subject = info.is_object() ? info.find("sub") : info.end();
  // The user info must be an object whose "sub" is a string equal to the ID token's "sub"; a
  // non-object answer fails the same way.
  if (!info.is_object() || subject == info.end() || !subject->is_string() || *subject != idToken.claims["sub"]) {
    spdlog::warn("Sign-in refused: the user info's \"sub\" is not the ID token's.");
    throw Exception("The identity provider's user info is not about the user of the ID token (claim \"sub\").");
  }
  core::Auth0User user = record::fromJson<core::Auth0User>(info);
  // The metadata comes from the verified ID token, not from the user info.
  user.userMetadata = metadataOf(idToken);

  // Token and user are kept together, and only now that every check passed.
  co_await database_.waitForOpen();
  // keepToken and findOrCreate run in the same write and only after every check, so a token that
  // is refused is never stored.
  co_await database_.write([&] {
    if (signIn_.keepToken) signIn_.keepToken(token);
    findOrCreate(user);
  });
  // The user is attached to the in-memory provider settings only once the write has completed.
  auth0.user = user;

  std::shared_ptr<core::UserApi> userApi = co_await user_.get();
  core::Auth0User chosen = user;
  core::UserProfile selected = co_await userApi->selectUser(std::move(chosen));
  // The selected profile is published on State together with the PKCE state it came from.
  State::instance().update(pkce, selected);
  co_return selected;
}

}  // namespace kalvex::server
