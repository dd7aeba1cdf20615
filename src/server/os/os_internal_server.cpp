/*
 * Runs the browser sign-in and the sign-out by calling the users, user and PKCE servers through
 * their loopback clients, each obtained by awaiting its future. Sign-in takes a challenge, reads
 * the identity-provider settings from the first published sign-in state, builds the authorization
 * seed, asks for a code, exchanges it for a token and signs the user in with that token. The PKCE
 * server is then told the outcome under the seed's state, so the browser page waiting on that
 * state is released whether sign-in succeeded or failed. Sign-out checks the current user and the
 * settings before changing anything, then runs its steps in a fixed order.
 */
#include "server/os/os_internal_server.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "common/errors.h"
#include "core/api/url_encoding.h"
#include "core/model/pkce.h"
#include "server/runtime/state.h"

namespace kalvex::server {

namespace {

// The first published sign-in state that carries identity-provider settings.
// The first published sign-in state; start-up publishes one without settings when no identity
// provider is configured, and sign-in then fails at once rather than waiting for settings.
LoopFuture<std::shared_ptr<core::PKCE>> signInSettings() { return firstPresent(State::instance().pkce); }

// The seed of the browser authorization. The PKCE server puts its own prompt and scopes on
// the request that goes out.
core::SeededPKCE seedOf(const core::ChallengedPKCE& challenge, const core::Auth0& auth0) {
  // State, nonce and challenge come from the challenge just made, and domain, audience and client
  // come from the settings, so the code request and the later exchange refer to the same proof
  // key.
  core::SeededPKCE seed;
  seed.responseType = core::SeededPKCEResponseTypeEnum::code;
  seed.state = *challenge.state;
  seed.nonce = *challenge.nonce;
  seed.redirectUri = auth0.redirects->authenticated;
  seed.codeChallenge = *challenge.challenge;
  seed.codeChallengeMethod = core::SeededPKCECodeChallengeMethodEnum::s256;
  seed.domain = *auth0.domain;
  seed.audience = *auth0.audience;
  seed.clientId = *auth0.client;
  seed.prompt = core::SeededPKCEPromptEnum::none;
  // With the form-post response mode, the provider answers through a form the browser posts to the
  // redirect address instead of a redirect with the code in its query.
  seed.responseMode = core::SeededPKCEResponseModeEnum::formPost;
  seed.scope = std::vector<core::SeededPKCEScopeEnum>{
      core::SeededPKCEScopeEnum::openid, core::SeededPKCEScopeEnum::email, core::SeededPKCEScopeEnum::offlineAccess};
  return seed;
}

// Both checks run before any field is read, so a missing code or redirect address fails with a
// message. The redirect address and the verifier must match those of the authorization for the
// exchange to succeed.
core::TokenizedPKCE exchangeOf(const core::PKCE& coded, const core::SeededPKCE& seed,
                               const core::ChallengedPKCE& challenge, const core::Auth0& auth0) {
  if (!coded.result) throw Exception("The authorization answered no code.");
  if (!auth0.redirects->authenticated) throw Exception("The sign-in settings name no redirect address.");
  core::TokenizedPKCE exchange;
  exchange.grantType = core::TokenizedPKCEGrantTypeEnum::authorizationCode;
  exchange.clientId = *seed.clientId;
  exchange.code = *coded.result->code;
  exchange.redirectUri = *auth0.redirects->authenticated;
  exchange.codeVerifier = *challenge.verifier;
  exchange.audience = *auth0.audience;
  return exchange;
}

// Each level of the nested token path is checked, because the exchange's answer may lack any of
// them.
core::OAuthToken tokenOf(const core::PKCE& tokened) {
  if (!tokened.auth0 || !tokened.auth0->oAuth.isSet() || !tokened.auth0->oAuth->token) {
    throw Exception("The token exchange answered no token.");
  }
  return *tokened.auth0->oAuth->token;
}

}  // namespace

// Only stores the futures and the reference; nothing is awaited until a route runs, so the PKCE
// server must outlive this object.
OSInternalServer::OSInternalServer(LoopFuture<std::shared_ptr<core::OSApi>> os,
                                   LoopFuture<std::shared_ptr<core::UsersApi>> users, PKCEInternalServer& pkce,
                                   LoopFuture<std::shared_ptr<core::UserApi>> user, std::string webApp)
    : os_(std::move(os)), users_(std::move(users)), pkce_(pkce), user_(std::move(user)), webApp_(std::move(webApp)) {}

// Built on first call and then reused; the endpoints register their routes on `router`.
const std::vector<Endpoint>& OSInternalServer::endpoints() {
  if (!endpoints_) {
    using S = OSInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "login"), bindHandler(this, &S::login)),
        Endpoint::post(router, routeOf(routes, "logout"), bindHandler(this, &S::logout)),
    };
  }
  return *endpoints_;
}

Task<core::UserProfile> OSInternalServer::login(Request&) {
  std::shared_ptr<core::UsersApi> usersApi = co_await users_.get();
  LoopFuture<std::shared_ptr<core::PKCEApi>> pkceClient = pkce_.internal();
  std::shared_ptr<core::PKCEApi> pkceApi = co_await pkceClient.get();

  core::PKCE challenged = co_await pkceApi->getChallenge();
  // Nothing has been sent to the browser yet, so no sign-in attempt exists that would need to be
  // failed.
  if (!challenged.challenge) throw Exception("The challenge answered no challenge.");
  const core::ChallengedPKCE challenge = *challenged.challenge;

  // Waits until a sign-in state has been published.
  LoopFuture<std::shared_ptr<core::PKCE>> settings = signInSettings();
  std::shared_ptr<core::PKCE> shared = co_await settings.get();
  if (!shared->auth0) throw Exception("The sign-in state holds no identity-provider settings.");
  const core::Auth0 auth0 = *shared->auth0;

  core::SeededPKCE seed = seedOf(challenge, auth0);
  // `sent` is the copy moved into the call, while `seed` stays intact because its state and client
  // id are read afterwards.
  core::SeededPKCE sent = seed;
  // Whatever ends this sign-in, its browser page is told: the user, or that it failed.
  try {
    core::PKCE coded = co_await pkceApi->generateCode(std::move(sent));

    core::TokenizedPKCE exchange = exchangeOf(coded, seed, challenge, auth0);
    core::PKCE tokened = co_await pkceApi->generateToken(std::move(exchange));
    core::OAuthToken token = tokenOf(tokened);

    core::UserProfile profile = co_await usersApi->authenticateFromOauthToken(std::move(token));
    // Releases the browser page waiting on this state with the signed-in user.
    pkce_.completeUser(*seed.state, profile);
    co_return profile;
  } catch (...) {
    // Any failure from the code request on fails the attempt under this state at once, so the
    // browser page and any waiting authorization end now instead of at the time limit; the failure
    // then reaches the caller unchanged.
    pkce_.failSignIn(*seed.state);
    throw;
  }
}

// The service and user identifiers are passed through encodeComponent before they are appended
// after the web-app base address.
std::string OSInternalServer::signedOutPage(const std::string& serviceId, const std::string& userId) const {
  return webApp_ + "/unauthenticated?os=" + core::encodeComponent(serviceId) +
         "&user=" + core::encodeComponent(userId);
}

Task<core::Users> OSInternalServer::logout(Request&) {
  std::shared_ptr<core::UsersApi> usersApi = co_await users_.get();
  std::shared_ptr<core::UserApi> userApi = co_await user_.get();
  // The user snapshot and the settings are read first. Both checks below run before any step
  // changes state, so a missing user or missing settings leaves everything as it was.
  core::ReturnedUserProfile current = co_await userApi->userSnapshot();

  LoopFuture<std::shared_ptr<core::PKCE>> published = firstPresent(State::instance().pkce);
  std::shared_ptr<core::PKCE> pkce = co_await published.get();
  if (!current.user) throw Exception("Current User Does not exit");
  if (!pkce->auth0) throw Exception("The sign-in state holds no identity-provider settings.");
  // Copies are taken because `client` is moved into the logout call and the user id is needed
  // twice later.
  std::string client = *pkce->auth0->client;
  const std::string userId = *current.user->id;

  // Signing out must work offline: a provider that refuses or does not answer (within the
  // client's time limit) leaves only a log line, and the local sign-in state is cleared anyway.
  try {
    std::shared_ptr<core::Auth0Api> auth0 = co_await pkce_.auth0();
    co_await auth0->auth0Logout(std::move(client));
  } catch (const std::exception& e) {
    // Only std::exception failures are caught here; any other thrown value ends the sign-out
    // before local state is cleared.
    spdlog::warn("The identity provider's logout failed; signing out locally anyway: {}", e.what());
  }

  LoopFuture<std::shared_ptr<core::PKCEApi>> pkceClient = pkce_.internal();
  std::shared_ptr<core::PKCEApi> pkceApi = co_await pkceClient.get();
  // The sign-in state is cleared through the loopback client, which reaches the PKCE server's
  // clear route.
  co_await pkceApi->clearPKCE();

  std::string disconnecting = userId;
  // The answer of the route is the list of users left after this one is disconnected.
  core::Users remaining = co_await usersApi->usersDisconnectUser(std::move(disconnecting));

  LoopFuture<std::string> serviceIdentifier = pkce_.serviceIdentifier();
  const std::string serviceId = co_await serviceIdentifier.get();
  // The browser is sent to the signed-out page only after every local step has succeeded.
  pkce_.launchURL(signedOutPage(serviceId, userId));
  co_return remaining;
}

}  // namespace kalvex::server
