// The server side of the browser sign-in with authorization codes and PKCE.
//
//   GET  /pkce/challenge      a new verifier, challenge, state and nonce
//   POST /pkce/code           the authorization, opened in the system browser; waits for the
//                             browser's form post and checks its state against the request's
//   POST /pkce/response/code  the browser's form post; answers a page that moves the browser on
//                             to the web application once the sign-in has its user
//   POST /pkce/token          the code exchanged for tokens; the access token becomes the
//                             "auth0" bearer scheme of the loopback and identity-provider clients
//   POST /pkce/clear          every sign-in row, both schemes and the shared state emptied
//
// Each step stores its record in its single-row store and in the shared sign-in state, and
// answers that state. Nothing of it (codes, verifiers, tokens) is ever logged, and its secret
// fields are answered only to the service's own loopback clients (the ones carrying the
// process's loopback key); every other caller gets them masked.
//
// Each authorization is one attempt, known by its state, that keeps the state and nonce it was
// started with: a later GET /pkce/challenge replaces the stored challenge but not an attempt's
// values. A form post is matched to its attempt by state; one that matches none changes nothing
// and gets the failure page. The matched post waits for its attempt's outcome: the signed-in
// user, or a failure (the sign-in failed, a newer one replaced it, or kBrowserWaitLimit passed),
// and is answered with a page that says which. The browser always gets a page, never JSON.
//
// The exchanged token is held in memory until the users server has checked it; only then is it
// stored (keepToken), in the same transaction as the user.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/auth0_api.h"
#include "core/api/pkce_api.h"
#include "core/model/pkce.h"
#include "core/model/user_profile.h"
#include "database/database.h"
#include "facades/sign_in_stores.h"
#include "server/auth0/auth0_internal_server.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"
#include "server/pkce/system_browser.h"
#include "server/runtime/state.h"
#include "server/users/sign_in_link.h"

namespace kalvex::server {

class PKCEInternalServer {
 public:
  // "authorize" and "logout" are the identity provider's paths: the first is the one the
  // browser hook serves, the second is not served here.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> routes{{
      {"challenge", "/pkce/challenge"},
      {"code", "/pkce/code"},
      {"response_code", "/pkce/response/code"},
      {"token", "/pkce/token"},
      {"clear", "/pkce/clear"},
      {"authorize", "/authorize"},
      {"logout", "/v2/logout"},
  }};

  // `webApp` is the web application's base address (a setting), where the browser goes once
  // signed in. `launcher` opens URLs in the browser; `auth0` holds the identity-provider client.
  PKCEInternalServer(database::Database& database, LoopFuture<std::string> serviceIdentifier,
                     storage::PKCEDatabaseFacade& stores,
                     LoopFuture<std::shared_ptr<core::PKCEApi>> internal, std::string webApp,
                     Auth0InternalServer& auth0 = Auth0InternalServer::instance(),
                     UrlLauncher launcher = openInSystemBrowser, State& state = State::instance());

  Router router;
  const std::vector<Endpoint>& endpoints();

  Task<core::PKCE> challenge(Request& request);
  Task<core::PKCE> code(Request& request);
  Task<Response> response(Request& request);
  Task<core::PKCE> token(Request& request);
  Task<Response> clear(Request& request);

  // Opens the URL in the system browser (also used by the sign-out).
  void launchURL(const std::string& url) const { launcher_(url); }

  // The identity-provider client with the browser hook installed (installed at the first call).
  Task<std::shared_ptr<core::Auth0Api>> auth0();
  LoopFuture<std::shared_ptr<core::PKCEApi>> internal() const { return internal_; }
  LoopFuture<std::string> serviceIdentifier() const { return serviceIdentifier_; }

  // Called by the sign-in of the authorization with this state once it has its user, or once
  // it failed: releases that attempt's waiting browser page with the user or a failure page.
  void completeUser(const std::string& state, const core::UserProfile& user);
  void failSignIn(const std::string& state);

  // The nonce the ID token of this exchanged access token must carry: its attempt's, or, for a
  // token exchanged outside an attempt, the nonce of the challenge stored at the exchange; ""
  // for a token this server did not exchange.
  std::string nonceFor(const std::string& accessToken) const;
  // Stores the checked token; called within the caller's store transaction.
  void keepToken(const core::OAuthToken& token);
  // Both, for the users server.
  SignInLink link() {
    return {[this](const std::string& accessToken) { return nonceFor(accessToken); },
            [this](const core::OAuthToken& token) { keepToken(token); }};
  }
  // The answer to a browser's form post that the origin guard refused: when it carries the state
  // of an attempt in progress, that attempt ends at once (its sign-in fails with a clear error).
  Response refusedFormPost(Request& request);

  // How long an authorization waits for the browser, and the browser page for its sign-in.
  static constexpr std::chrono::milliseconds kBrowserWaitLimit = std::chrono::minutes(5);
  void setBrowserWaitLimit(std::chrono::milliseconds limit) { browserWaitLimit_ = limit; }

 private:
  struct PostedForm {
    std::string body;
    std::string contentType;
  };
  struct Attempt {
    std::string state;
    std::string nonce;
    std::string code;                        // the authorization code its browser posted
    LoopFuture<PostedForm> posted;           // the browser's form post
    LoopFuture<core::UserProfile> outcome;   // the signed-in user, or why there is none
    std::shared_ptr<asio::steady_timer> bound;
  };

  std::shared_ptr<Attempt> startAttempt(const std::string& url, const asio::any_io_executor& executor);
  // The attempt still waiting for its browser whose state this form body carries, or null.
  std::shared_ptr<Attempt> waitingAttempt(const std::string& formBody) const;
  void arm(const std::shared_ptr<Attempt>& attempt) const;
  std::shared_ptr<Attempt> takeAttempt(const std::string& state);
  // The PKCE as this request may see it: whole for the service's own loopback clients.
  core::PKCE answerFor(const Request& request, const core::PKCE& pkce) const;

  Task<std::optional<core::ApiAnswer>> serveAuthorization(core::ApiRequest& request);
  void installHook(core::Auth0Api& api);
  Task<std::shared_ptr<core::PKCE>> signInState();
  // Each step runs whatever the others did; the answer is the store's refusal to delete the
  // stored rows, if it refused.
  Task<std::exception_ptr> clearSteps(core::PKCE& pkce);
  Task<std::exception_ptr> deleteSignInRows();
  // Each row on its own: a missing one does not keep the others.
  void deleteEachSignInRow();
  std::string signedInPage(const std::string& serviceId, const std::string& userId) const;

  database::Database& database_;
  LoopFuture<std::string> serviceIdentifier_;
  storage::PKCEDatabaseFacade& stores_;
  LoopFuture<std::shared_ptr<core::PKCEApi>> internal_;
  std::string webApp_;
  Auth0InternalServer& auth0Holder_;
  UrlLauncher launcher_;
  State& state_;

  bool hookInstalled_ = false;
  std::chrono::milliseconds browserWaitLimit_ = kBrowserWaitLimit;
  // The one authorization waiting for the browser; a newer one fails and replaces it.
  std::shared_ptr<Attempt> pending_;
  // Attempts whose outcome nobody has given yet.
  std::vector<std::shared_ptr<Attempt>> attempts_;
  // The access token exchanged last and the nonce its ID token must carry.
  std::pair<std::string, std::string> exchanged_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
