#include "server/pkce/pkce_internal_server.h"

// GCC 12 reports a false mismatched new/delete on some Asio coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <exception>
#include <iostream>
#include <stdexcept>

#include "common/errors.h"
#include "core/api/url_encoding.h"
#include "server/http/middleware.h"
#include "server/http/result.h"
#include "server/pkce/form_query.h"
#include "server/pkce/pkce_challenge.h"

namespace kalvex::server {

namespace {

constexpr const char* kNoPendingAuthorization =
    "The Authorization Future was null when attempting to authenticate.";
constexpr const char* kNoOAuthHolder =
    " Please Ensure that the state (PKCE) property has an auth0 with an internal oAuth property "
    "set";
constexpr const char* kDoubleAuthentication =
    "Double Authentication Detected, throwing away the first Authentication, and allowing the "
    "second "
    "authentication to continue.";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded;charset=utf-8";

// The identity provider is always asked for these, whatever the seed lists.
const std::vector<std::string> kScopes{"openid", "offline_access", "profile", "email",
                                       "user_metadata"};

// The path of a full URL, without its query.
std::string_view pathOf(std::string_view url) {
  const size_t scheme = url.find("://");
  const size_t start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (start == std::string_view::npos) return "/";
  return url.substr(start, url.find_first_of("?#", start) - start);
}

// A JavaScript string literal safe inside an HTML script element: quotes, backslashes, control
// characters and angle brackets (so "</script>" cannot end the element) are escaped.
std::string scriptString(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

core::ApiAnswer doubleAuthentication() {
  return {500, dumpJson(Json(kDoubleAuthentication))};
}

Middleware htmlContentType() {
  return createMiddleware({.onAnswer = [](Response answer) {
    return answer.setHeader("Content-Type", contentTypeForFile("x.html"));
  }});
}

}  // namespace

PKCEInternalServer::PKCEInternalServer(database::Database& database,
                                       LoopFuture<std::string> serviceIdentifier,
                                       storage::PKCEDatabaseFacade& stores,
                                       LoopFuture<std::shared_ptr<core::PKCEApi>> internal,
                                       std::string webApp, Auth0InternalServer& auth0,
                                       UrlLauncher launcher, State& state)
    : database_(database),
      serviceIdentifier_(std::move(serviceIdentifier)),
      stores_(stores),
      internal_(std::move(internal)),
      webApp_(std::move(webApp)),
      auth0Holder_(auth0),
      launcher_(std::move(launcher)),
      state_(state) {}

const std::vector<Endpoint>& PKCEInternalServer::endpoints() {
  if (!endpoints_) {
    using S = PKCEInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::get(router, routeOf(routes, "challenge"), bindHandler(this, &S::challenge)),
        Endpoint::post(router, routeOf(routes, "code"), bindHandler(this, &S::code)),
        Endpoint::post(router, routeOf(routes, "response_code"), bindHandler(this, &S::response),
                       htmlContentType()),
        Endpoint::post(router, routeOf(routes, "token"), bindHandler(this, &S::token)),
        Endpoint::post(router, routeOf(routes, "clear"), bindHandler(this, &S::clear)),
    };
  }
  return *endpoints_;
}

Task<std::shared_ptr<core::PKCE>> PKCEInternalServer::signInState() {
  const LoopFuture<std::shared_ptr<core::PKCE>> published = firstPresent(state_.pkce);
  std::shared_ptr<core::PKCE> pkce = co_await published.get();
  co_return pkce;
}

Task<std::shared_ptr<core::Auth0Api>> PKCEInternalServer::auth0() {
  std::shared_ptr<core::Auth0Api> api = co_await auth0Holder_.internal();
  if (!hookInstalled_) {
    hookInstalled_ = true;
    installHook(*api);
  }
  co_return api;
}

void PKCEInternalServer::installHook(core::Auth0Api& api) {
  core::ApiHook hook;
  hook.onRequest = [this](core::ApiRequest& request) { return serveAuthorization(request); };
  api.delegate().transport().addHook(std::move(hook));
}

// The authorization request never goes to the network: the browser opens it, and the call is
// answered with the form the browser posts back.
Task<std::optional<core::ApiAnswer>> PKCEInternalServer::serveAuthorization(
    core::ApiRequest& request) {
  if (pathOf(request.url) != routeOf(routes, "authorize")) co_return std::nullopt;
  launchURL(request.url);
  if (pending_ && !pending_->done()) {
    pending_->setError(std::make_exception_ptr(ApiError(500, kDoubleAuthentication)));
  }
  const uint64_t number = ++pendingNumber_;
  const LoopFuture<PostedForm> mine;
  pending_ = mine;
  std::optional<core::ApiAnswer> answer;
  try {
    PostedForm posted = co_await mine.get();
    answer = core::ApiAnswer{200, std::move(posted.body)};
  } catch (...) {
    answer = doubleAuthentication();
  }
  // A newer authorization may have taken the slot meanwhile; only this one's is emptied.
  if (pendingNumber_ == number) pending_.reset();
  co_return answer;
}

Task<core::PKCE> PKCEInternalServer::challenge(Request&) {
  const std::string verifier = makeCodeVerifier();
  const std::string state = stateOf(verifier);
  const core::ChallengedPKCE made{.state = state,
                                  .nonce = state,
                                  .challenge = codeChallengeOf(verifier),
                                  .method = core::ChallengedPKCEMethodEnum::s256,
                                  .verifier = verifier};
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  co_await database_.waitForOpen();
  pkce->challenge = stores_.challenge.create(made);
  state_.updatePKCE(pkce);
  std::shared_ptr<core::PKCE> current = co_await signInState();
  co_return *current;
}

Task<core::PKCE> PKCEInternalServer::code(Request& request) {
  const core::SeededPKCE seed = record::fromJson<core::SeededPKCE>(request.json());
  if (!seed.audience) throw TypeError("The sign-in seed has no audience.");
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  std::shared_ptr<core::Auth0Api> api = co_await auth0();

  std::string audience = *seed.audience;
  std::vector<std::string> scopes = kScopes;
  std::string responseType(record::wireOf(seed.responseType.get()));
  std::string clientId = seed.clientId.get();
  std::string method(record::wireOf(seed.codeChallengeMethod.get()));
  std::string challenge = seed.codeChallenge.get();
  std::optional<std::string> responseMode;
  if (seed.responseMode) responseMode = std::string(record::wireOf(*seed.responseMode));
  std::string prompt = "login";
  std::optional<std::string> redirectUri = seed.redirectUri;
  std::string state = seed.state.get();
  const std::string posted = co_await api->authorizeAuth0(
      std::move(audience), std::move(scopes), std::move(responseType), std::move(clientId),
      std::move(method), std::move(challenge), std::move(responseMode), std::move(prompt),
      std::move(redirectUri), std::move(state));

  const auto resulted = record::fromJson<core::ResultedPKCE>(parseFormQuery(posted));
  if (resulted.state.get() != seed.state.get()) {
    throw Exception("The sign-in answer's state does not match the state of its request.");
  }
  co_await database_.waitForOpen();
  pkce->result = stores_.code.create(resulted);
  std::cout << "DONE" << std::endl;
  state_.updatePKCE(pkce);
  std::shared_ptr<core::PKCE> current = co_await signInState();
  co_return *current;
}

Task<Response> PKCEInternalServer::response(Request& request) {
  if (!pending_ || pending_->done()) throw std::logic_error(kNoPendingAuthorization);
  pending_->setValue(PostedForm{request.body(), kFormContentType});
  const LoopFuture<core::UserProfile> signedIn = user_;
  const core::UserProfile user = co_await signedIn.get();
  const std::string serviceId = co_await serviceIdentifier_.get();
  co_return Response::text(200, signedInPage(serviceId, user.id.get()),
                           contentTypeForFile("x.html"));
}

std::string PKCEInternalServer::signedInPage(const std::string& serviceId,
                                             const std::string& userId) const {
  const std::string address = webApp_ + "/authenticated?os=" + core::encodeComponent(serviceId) +
                              "&user=" + core::encodeComponent(userId);
  return "<script> window.location.replace(" + scriptString(address) + ") </script>";
}

void PKCEInternalServer::completeUser(const core::UserProfile& user) {
  LoopFuture<core::UserProfile> done = user_;
  user_ = LoopFuture<core::UserProfile>();
  done.setValue(user);
}

Task<core::PKCE> PKCEInternalServer::token(Request& request) {
  const auto given = record::fromJson<core::TokenizedPKCE>(request.json());
  co_await database_.waitForOpen();
  const core::TokenizedPKCE stored = stores_.tokenized.create(given);
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  if (!pkce->auth0 || !pkce->auth0->oAuth.isSet()) throw std::logic_error(kNoOAuthHolder);
  std::shared_ptr<core::Auth0Api> api = co_await auth0();

  std::string grantType(record::wireOf(stored.grantType.get()));
  std::string clientId = stored.clientId.get();
  std::string code = stored.code.get();
  std::string redirectUri = stored.redirectUri.get();
  std::string verifier = stored.codeVerifier.get();
  const core::OAuthToken exchanged = co_await api->exchangeForAuth0Token(
      std::move(grantType), std::move(clientId), std::move(code), std::move(redirectUri),
      std::move(verifier));

  co_await database_.waitForOpen();
  const core::OAuthToken kept = stores_.oAuthToken.create(exchanged);
  pkce->auth0->oAuth.get().token = kept;
  const std::shared_ptr<core::PKCEApi> loopback = co_await internal_.get();
  loopback->delegate().transport().setAuthScheme("auth0",
                                                 core::AuthScheme::bearer(kept.accessToken.get()));
  std::shared_ptr<core::Auth0Api> provider = co_await auth0();
  provider->delegate().transport().setAuthScheme("auth0",
                                                 core::AuthScheme::bearer(kept.accessToken.get()));
  state_.updatePKCE(pkce);
  std::shared_ptr<core::PKCE> current = co_await signInState();
  co_return *current;
}

// Sign-out empties everything even when a row is already gone: each failure is written to the
// console and the remaining steps still run.
Task<Response> PKCEInternalServer::clear(Request&) {
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  try {
    co_await database_.waitForOpen();
  } catch (const std::exception& e) {
    std::cout << "Clearing the sign-in rows failed: " << e.what() << std::endl;
  }
  co_await clearSteps(*pkce);
  state_.updatePKCE(pkce);
  co_return Response(204);
}

void PKCEInternalServer::deleteSignInRows() {
  const std::pair<const char*, std::function<bool()>> deletions[] = {
      {"challenge", [this] { return stores_.challenge.remove(); }},
      {"authorization result", [this] { return stores_.code.remove(); }},
      {"token request", [this] { return stores_.tokenized.remove(); }},
      {"OAuth token", [this] { return stores_.oAuthToken.remove(); }},
  };
  for (const auto& [name, remove] : deletions) {
    try {
      remove();
    } catch (const std::exception& e) {
      std::cout << "Deleting the sign-in " << name << " failed: " << e.what() << std::endl;
    }
  }
}

Task<void> PKCEInternalServer::clearSteps(core::PKCE& pkce) {
  deleteSignInRows();
  try {
    const std::shared_ptr<core::PKCEApi> loopback = co_await internal_.get();
    loopback->delegate().transport().setAuthScheme("auth0", core::AuthScheme::bearer(std::nullopt));
  } catch (const std::exception& e) {
    std::cout << "Clearing the loopback credential failed: " << e.what() << std::endl;
  }
  try {
    std::shared_ptr<core::Auth0Api> provider = co_await auth0();
    provider->delegate().transport().setAuthScheme("auth0", core::AuthScheme::bearer(std::nullopt));
  } catch (const std::exception& e) {
    std::cout << "Clearing the identity-provider credential failed: " << e.what() << std::endl;
  }
  pkce.challenge.reset();
  pkce.token.reset();
  pkce.result.reset();
  pkce.revocation.reset();
  if (pkce.auth0) pkce.auth0->oAuth = core::OAuth{};
}

}  // namespace kalvex::server
