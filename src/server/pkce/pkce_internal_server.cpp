/*
 * Serves the sign-in routes: challenge, code request, the browser's form post, token exchange and
 * clear. Every change is written through the database, set on the published sign-in state and
 * published again, and the answer is read back from that state. The identity-provider client gets
 * a hook that answers authorization requests itself: it opens the URL in the browser and waits for
 * the browser's form post. Each browser sign-in is an Attempt that holds its state, nonce, code
 * and a timer, plus two outcomes: the posted form that releases the authorization, and the user or
 * failure that releases the browser's page. completeUser and failSignIn settle an attempt by its
 * state.
 */
#include "server/pkce/pkce_internal_server.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "common/console_line.h"
#include "common/constant_time.h"
#include "common/errors.h"
#include "common/record/mask.h"
#include "core/api/loopback_api_client.h"
#include "core/api/url_encoding.h"
#include "server/http/middleware.h"
#include "server/http/result.h"
#include "server/pkce/form_query.h"
#include "server/pkce/pkce_challenge.h"

namespace kalvex::server {

namespace {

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

constexpr const char* kBrowserTooLate = "The browser sign-in did not finish in time.";
constexpr const char* kSignInFailed = "The sign-in failed.";

// A 500 whose body is the message as a JSON string; it is what an authorization that was replaced
// or refused with ApiError receives.
core::ApiAnswer doubleAuthentication() {
  return {500, dumpJson(Json(kDoubleAuthentication))};
}

// A field of a posted form ("" when absent or the body is not a form).
std::string formValue(std::string_view body, const std::string& name) {
  // Parse failures are swallowed, so a body with a malformed escape reads as having no fields at
  // all.
  try {
    const Json pairs = parseFormQuery(body);
    return pairs.contains(name) && pairs[name].is_string() ? pairs[name].get<std::string>() : std::string();
  } catch (const std::exception&) {
    return "";
  }
}

// The value of the query parameter `name` of a URL ("" when absent or unreadable).
std::string queryValue(std::string_view url, const std::string& name) {
  // Example: "…/authorize?state=abc&nonce=n" with name "state" gives "abc".
  const size_t q = url.find('?');
  return q == std::string_view::npos ? std::string() : formValue(url.substr(q + 1), name);
}

constexpr const char* kNotInProgress = "This sign-in is not in progress any more.";

// The page the browser is left on when its sign-in ends without a user. It names nobody.
std::string failedPage(std::string_view why) {
  // `why` is inserted without escaping; every caller in this file passes one of its own fixed
  // texts.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign-in failed</title></head><body>"
         "<h1>Sign-in failed</h1><p>" +
         std::string(why) + " Close this window and sign in again from Kalvex.</p></body></html>";
}

Response failedPageAnswer(unsigned status, std::string_view why) {
  return Response::text(status, failedPage(why), contentTypeForFile("x.html"));
}

// Sets the HTML content type on the answers of the route it is attached to, the browser's form
// post.
Middleware htmlContentType() {
  return createMiddleware({.onAnswer = [](Response answer) {
    return answer.setHeader("Content-Type", contentTypeForFile("x.html"));
  }});
}

}  // namespace

// Only stores its collaborators; the hook is installed on the first call to auth0(), not here.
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

// Built on first call and then reused. Only the form-post route gets the HTML content-type
// middleware.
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

// Waits for the first published state and hands back the shared object itself. Routes change its
// fields and then call updatePKCE to publish it again.
Task<std::shared_ptr<core::PKCE>> PKCEInternalServer::signInState() {
  const LoopFuture<std::shared_ptr<core::PKCE>> published = firstPresent(state_.pkce);
  std::shared_ptr<core::PKCE> pkce = co_await published.get();
  co_return pkce;
}

Task<std::shared_ptr<core::Auth0Api>> PKCEInternalServer::auth0() {
  std::shared_ptr<core::Auth0Api> api = co_await auth0Holder_.internal();
  // The flag is set before the hook is added, so the hook goes onto the first client obtained, and
  // later calls only return the client.
  if (!hookInstalled_) {
    hookInstalled_ = true;
    installHook(*api);
  }
  co_return api;
}

void PKCEInternalServer::installHook(core::Auth0Api& api) {
  core::ApiHook hook;
  // The hook captures this server, so the server must outlive the client's transport.
  hook.onRequest = [this](core::ApiRequest& request) { return serveAuthorization(request); };
  api.delegate().transport().addHook(std::move(hook));
}

// The authorization request never goes to the network: the browser opens it, and the call is
// answered with the form the browser posts back.
Task<std::optional<core::ApiAnswer>> PKCEInternalServer::serveAuthorization(
    core::ApiRequest& request) {
  // Requests to any other path get no answer from the hook.
  if (pathOf(request.url) != routeOf(routes, "authorize")) co_return std::nullopt;
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  launchURL(request.url);
  // An earlier authorization still waiting for its post is failed with ApiError: its
  // serveAuthorization answers the double-authentication 500, and its browser page shows the
  // failure.
  if (pending_ && !pending_->posted.done()) {
    const auto replaced = std::make_exception_ptr(ApiError(500, kDoubleAuthentication));
    pending_->posted.setError(replaced);
    pending_->outcome.setError(replaced);
  }
  // The new attempt's state and nonce are read from the authorize URL's query, so the browser's
  // post can be matched to it by state.
  const std::shared_ptr<Attempt> mine = startAttempt(request.url, executor);
  pending_ = mine;
  std::optional<core::ApiAnswer> answer;
  try {
    // Resumes when the form post arrives, or when the timer, a replacement, a refused post or
    // failSignIn sets an error.
    PostedForm posted = co_await mine->posted.get();
    answer = core::ApiAnswer{200, std::move(posted.body)};
  } catch (const ApiError&) {
    answer = doubleAuthentication();
  } catch (const std::exception& e) {
    // Other failures, such as the time limit, a refused post or a failed sign-in, become a 500
    // whose body is the message text as JSON.
    answer = core::ApiAnswer{500, dumpJson(Json(std::string(e.what())))};
  }
  // A newer authorization may have taken the slot meanwhile; only this one's is emptied.
  if (pending_ == mine) pending_.reset();
  co_return answer;
}

// A new attempt, bounded: past the limit both its authorization and its browser page fail.
std::shared_ptr<PKCEInternalServer::Attempt> PKCEInternalServer::startAttempt(
    const std::string& url, const asio::any_io_executor& executor) {
  // Attempts whose outcome is already settled are dropped before the new one is added, so the list
  // holds only attempts still open plus this one.
  std::erase_if(attempts_, [](const auto& a) { return a->outcome.done(); });
  auto attempt = std::make_shared<Attempt>();
  attempt->state = queryValue(url, "state");
  attempt->nonce = queryValue(url, "nonce");
  // The timer is shared and its handler holds only a weak pointer, so an attempt that is no longer
  // kept anywhere does not fire.
  attempt->bound = std::make_shared<asio::steady_timer>(executor);
  arm(attempt);
  attempts_.push_back(attempt);
  return attempt;
}

// (Re)starts the attempt's bound: kBrowserWaitLimit from now.
void PKCEInternalServer::arm(const std::shared_ptr<Attempt>& attempt) const {
  // expires_after cancels any pending wait, whose handler then sees an error code and returns, so
  // re-arming replaces the bound instead of adding a second one.
  attempt->bound->expires_after(browserWaitLimit_);
  attempt->bound->async_wait([weak = std::weak_ptr<Attempt>(attempt)](const boost::system::error_code& ec) {
    const std::shared_ptr<Attempt> expired = weak.lock();
    if (ec || !expired) return;
    const auto tooLate = std::make_exception_ptr(Exception(kBrowserTooLate));
    expired->posted.setError(tooLate);
    expired->outcome.setError(tooLate);
  });
}

std::shared_ptr<PKCEInternalServer::Attempt> PKCEInternalServer::waitingAttempt(const std::string& formBody) const {
  // Only an attempt whose form has not been posted yet can match, so a second post with the same
  // state is treated as matching nothing. The states are compared in constant time, and a body
  // without a state matches nothing.
  const std::string state = formValue(formBody, "state");
  if (state.empty()) return nullptr;
  for (const auto& attempt : attempts_) {
    if (!attempt->posted.done() && equalInConstantTime(attempt->state, state)) return attempt;
  }
  return nullptr;
}

std::shared_ptr<PKCEInternalServer::Attempt> PKCEInternalServer::takeAttempt(const std::string& state) {
  // Removing the attempt and cancelling its timer means a later time limit cannot fail an attempt
  // that has already been settled. An unknown state gives nullptr.
  const auto it = std::find_if(attempts_.begin(), attempts_.end(), [&](const auto& a) { return a->state == state; });
  if (it == attempts_.end()) return nullptr;
  std::shared_ptr<Attempt> attempt = *it;
  attempts_.erase(it);
  attempt->bound->cancel();
  return attempt;
}

core::PKCE PKCEInternalServer::answerFor(const Request& request, const core::PKCE& pkce) const {
  // A caller with the loopback key gets the full state; any other caller gets a masked copy, so
  // the published state itself is never masked.
  if (core::isLoopbackKey(request.header(core::kLoopbackKeyHeader))) return pkce;
  core::PKCE masked = pkce;
  record::maskSecrets(masked);
  return masked;
}

Task<core::PKCE> PKCEInternalServer::challenge(Request& request) {
  // State and nonce are the same value, both derived from the verifier; the verifier itself is
  // stored only in the challenge row.
  const std::string verifier = makeCodeVerifier();
  const std::string state = stateOf(verifier);
  const core::ChallengedPKCE made{.state = state,
                                  .nonce = state,
                                  .challenge = codeChallengeOf(verifier),
                                  .method = core::ChallengedPKCEMethodEnum::s256,
                                  .verifier = verifier};
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  co_await database_.waitForOpen();
  pkce->challenge = co_await database_.write([&] { return stores_.challenge.create(made); });
  state_.updatePKCE(pkce);
  std::shared_ptr<core::PKCE> current = co_await signInState();
  co_return answerFor(request, *current);
}

Task<core::PKCE> PKCEInternalServer::code(Request& request) {
  // The audience is the one seed field checked with a readable error.
  const core::SeededPKCE seed = record::fromJson<core::SeededPKCE>(request.json());
  if (!seed.audience) throw TypeError("The sign-in seed has no audience.");
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  std::shared_ptr<core::Auth0Api> api = co_await auth0();

  // Scopes are always kScopes and the prompt is always "login"; the seed's own scope and prompt
  // are not read.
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
  std::optional<std::string> nonce = seed.nonce;
  // For the authorize path, the hook installed by auth0() answers this call with the body of the
  // form the browser posted.
  const std::string posted = co_await api->authorizeAuth0(
      std::move(audience), std::move(scopes), std::move(responseType), std::move(clientId),
      std::move(method), std::move(challenge), std::move(responseMode), std::move(prompt),
      std::move(redirectUri), std::move(state), std::move(nonce));

  const auto resulted = record::fromJson<core::ResultedPKCE>(parseFormQuery(posted));
  // A posted state that differs from the request's state fails the call before anything is stored.
  if (resulted.state.get() != seed.state.get()) {
    throw Exception("The sign-in answer's state does not match the state of its request.");
  }
  co_await database_.waitForOpen();
  pkce->result = co_await database_.write([&] { return stores_.code.create(resulted); });
  printLine("DONE");
  state_.updatePKCE(pkce);
  std::shared_ptr<core::PKCE> current = co_await signInState();
  co_return answerFor(request, *current);
}

Task<Response> PKCEInternalServer::response(Request& request) {
  // A post for no sign-in in progress (a forged or old one) must not touch the one that is.
  const std::shared_ptr<Attempt> attempt = waitingAttempt(request.body());
  if (!attempt) {
    spdlog::warn("A sign-in answer that matches no sign-in in progress was ignored.");
    co_return failedPageAnswer(400, kNotInProgress);
  }
  // The code is remembered so that token() can find this attempt's nonce later.
  attempt->code = formValue(request.body(), "code");
  // Releases the waiting authorization with the posted body as a form-encoded answer.
  attempt->posted.setValue(PostedForm{request.body(), kFormContentType});
  arm(attempt);  // the page waits at most the bound from its post
  std::string page;
  try {
    // Waits for completeUser, failSignIn or the timer to settle the attempt.
    const core::UserProfile user = co_await attempt->outcome.get();
    const std::string serviceId = co_await serviceIdentifier_.get();
    page = signedInPage(serviceId, user.id.get());
  } catch (const std::exception& e) {
    // The time limit is told apart from other failures by its message text; every other failure
    // shows a generic line.
    page = failedPage(e.what() == std::string_view(kBrowserTooLate) ? "It did not finish in time."
                                                                     : "Something went wrong on the way.");
  }
  // The status is 200 even on failure; the page's text says what happened.
  co_return Response::text(200, page, contentTypeForFile("x.html"));
}

Response PKCEInternalServer::refusedFormPost(Request& request) {
  // Failing the posted outcome ends the waiting authorization now, with a message naming the
  // refused origin, instead of at the time limit. The browser gets a 403 page either way.
  if (const std::shared_ptr<Attempt> attempt = waitingAttempt(request.body())) {
    spdlog::warn("The sign-in in progress ended: its browser answer came from origin \"{}\", which may not post it; "
                 "check the identity provider's address in the settings.",
                 request.header("Origin"));
    const auto refused = std::make_exception_ptr(Exception(
        "The browser's sign-in answer came from a page that may not post it (origin \"" + request.header("Origin") +
        "\"); the identity provider's address in the settings may be wrong."));
    attempt->posted.setError(refused);
  }
  return failedPageAnswer(403, "The page that sent this sign-in may not do so.");
}

std::string PKCEInternalServer::nonceFor(const std::string& accessToken) const {
  // Only the pair from the latest exchange is held. An empty or different access token gets an
  // empty nonce, and the tokens are compared in constant time.
  if (accessToken.empty() || !equalInConstantTime(exchanged_.first, accessToken)) return "";
  return exchanged_.second;
}

void PKCEInternalServer::keepToken(const core::OAuthToken& token) { stores_.oAuthToken.create(token); }

// location.replace keeps the sign-in page out of the browser history, and scriptString keeps the
// address from closing the script element.
std::string PKCEInternalServer::signedInPage(const std::string& serviceId,
                                             const std::string& userId) const {
  const std::string address = webApp_ + "/authenticated?os=" + core::encodeComponent(serviceId) +
                              "&user=" + core::encodeComponent(userId);
  return "<script> window.location.replace(" + scriptString(address) + ") </script>";
}

void PKCEInternalServer::completeUser(const std::string& state, const core::UserProfile& user) {
  // Does nothing when no attempt holds the state.
  if (const std::shared_ptr<Attempt> attempt = takeAttempt(state)) attempt->outcome.setValue(user);
}

void PKCEInternalServer::failSignIn(const std::string& state) {
  const std::shared_ptr<Attempt> attempt = takeAttempt(state);
  if (!attempt) return;
  const auto failed = std::make_exception_ptr(Exception(kSignInFailed));
  // Both outcomes are failed, so the authorization and the browser page both end.
  attempt->posted.setError(failed);
  attempt->outcome.setError(failed);
}

Task<core::PKCE> PKCEInternalServer::token(Request& request) {
  const auto given = record::fromJson<core::TokenizedPKCE>(request.json());
  co_await database_.waitForOpen();
  // The token request is written first, and the exchange reads its fields from the stored row.
  const core::TokenizedPKCE stored = co_await database_.write([&] { return stores_.tokenized.create(given); });
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  // The check runs after that write, so a missing oAuth holder fails only once the token-request
  // row has been written.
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

  // Held, not stored: it is stored with its user once its ID token has passed every check. The
  // nonce it must carry is its own attempt's, whatever challenge was made since.
  const auto attempt = std::find_if(attempts_.begin(), attempts_.end(), [&](const auto& a) {
    return !a->code.empty() && equalInConstantTime(a->code, stored.code.get());
  });
  // The nonce comes from the attempt whose posted code equals this code. With no such attempt, it
  // falls back to the current challenge's nonce, and otherwise to empty text.
  std::string nonce = attempt != attempts_.end() ? (*attempt)->nonce
                      : pkce->challenge && pkce->challenge->nonce.isSet() ? pkce->challenge->nonce.get()
                                                                          : std::string();
  exchanged_ = {exchanged.accessToken.get(), std::move(nonce)};
  const core::OAuthToken& kept = exchanged;
  pkce->auth0->oAuth.get().token = kept;
  const std::shared_ptr<core::PKCEApi> loopback = co_await internal_.get();
  // Both the loopback client and the provider client send the new access token as a bearer
  // credential from now on.
  loopback->delegate().transport().setAuthScheme("auth0",
                                                 core::AuthScheme::bearer(kept.accessToken.get()));
  std::shared_ptr<core::Auth0Api> provider = co_await auth0();
  provider->delegate().transport().setAuthScheme("auth0",
                                                 core::AuthScheme::bearer(kept.accessToken.get()));
  state_.updatePKCE(pkce);
  std::shared_ptr<core::PKCE> current = co_await signInState();
  co_return answerFor(request, *current);
}

// Sign-out empties everything even when a row is already gone: each failure is written to the
// console and the remaining steps still run. A sign-in that the store still holds comes back at
// the next start, so a refused deletion is answered as the store gave it, and a second sign-out
// deletes it.
Task<Response> PKCEInternalServer::clear(Request&) {
  // Failing to wait for the database to open is only logged; the clearing steps still run.
  std::shared_ptr<core::PKCE> pkce = co_await signInState();
  try {
    co_await database_.waitForOpen();
  } catch (const std::exception& e) {
    printLine(std::string("Clearing the sign-in rows failed: ") + e.what());
  }
  const std::exception_ptr kept = co_await clearSteps(*pkce);
  // The cleared state is published before any deletion failure is rethrown, so the in-memory
  // sign-in is gone even when a row is kept.
  state_.updatePKCE(pkce);
  if (kept) std::rethrow_exception(kept);
  co_return Response(204);
}

Task<std::exception_ptr> PKCEInternalServer::deleteSignInRows() {
  std::exception_ptr failure;
  try {
    // A failure of the write as a whole is logged and returned to the caller, while a failure of a
    // single row is swallowed inside deleteEachSignInRow.
    co_await database_.write([this] { deleteEachSignInRow(); });
  } catch (const std::exception& e) {
    printLine(std::string("Deleting the sign-in rows failed: ") + e.what());
    failure = std::current_exception();
  }
  co_return failure;
}

void PKCEInternalServer::deleteEachSignInRow() {
  // Each of the four removals runs on its own, so one failing does not stop the others; their
  // return values are not read.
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
      printLine(std::string("Deleting the sign-in ") + name + " failed: " + e.what());
    }
  }
}

Task<std::exception_ptr> PKCEInternalServer::clearSteps(core::PKCE& pkce) {
  // Row deletion comes first, then both clients' bearer credentials are cleared. The in-memory
  // fields are reset last, and each step is reached even when an earlier one failed.
  const std::exception_ptr kept = co_await deleteSignInRows();
  try {
    const std::shared_ptr<core::PKCEApi> loopback = co_await internal_.get();
    loopback->delegate().transport().setAuthScheme("auth0", core::AuthScheme::bearer(std::nullopt));
  } catch (const std::exception& e) {
    printLine(std::string("Clearing the loopback credential failed: ") + e.what());
  }
  try {
    std::shared_ptr<core::Auth0Api> provider = co_await auth0();
    provider->delegate().transport().setAuthScheme("auth0", core::AuthScheme::bearer(std::nullopt));
  } catch (const std::exception& e) {
    printLine(std::string("Clearing the identity-provider credential failed: ") + e.what());
  }
  pkce.challenge.reset();
  pkce.token.reset();
  pkce.result.reset();
  pkce.revocation.reset();
  // Only the oAuth part is replaced with an empty one; the identity-provider settings stay for the
  // next sign-in.
  if (pkce.auth0) pkce.auth0->oAuth = core::OAuth{};
  co_return kept;
}

}  // namespace kalvex::server
