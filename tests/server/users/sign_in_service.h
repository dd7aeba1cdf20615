// The whole sign-in on a real store in a fresh temporary data directory: the PKCE, user, users
// and OS servers served by a real runtime (the service's middlewares) on an ephemeral loopback
// port, every core client on one loopback transport, a fake identity provider on 127.0.0.1
// (token exchange, user info, logout and published signing keys) and a browser that only
// records the URLs it is asked to open.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/api/loopback_api_client.h"
#include "core/api/os_api.h"
#include "core/api/pkce_api.h"
#include "core/api/user_api.h"
#include "core/api/users_api.h"
#include "database/database.h"
#include "facades/secrets/key_store.h"
#include "facades/secrets/sealing_key.h"
#include "facades/secrets/sealing_key_source.h"
#include "facades/sign_in_stores.h"
#include "facades/user_facades.h"
#include "server/auth0/auth0_internal_server.h"
#include "server/http/listener.h"
#include "server/http/router.h"
#include "server/os/os_internal_server.h"
#include "server/runtime/pipeline.h"
#include "server/pkce/pkce_internal_server.h"
#include "server/runtime/runtime.h"
#include "server/runtime/state.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "server/support/served_store.h"
#include "server/user/user_internal_server.h"
#include "server/users/signing_key.h"
#include "server/users/users_internal_server.h"

namespace kalvex::server::testing {

class SignInService {
 public:
  static constexpr const char* kWebApp = "https://web.test";
  static constexpr const char* kServiceId = "svc-1";
  static constexpr const char* kClient = "client-1";

  // The provider's key, made once: RSA key generation is slow.
  static const SigningKey& providerKey() {
    static const SigningKey key("key-1");
    return key;
  }

  // With `identityProvider`, the service signs in against that provider (its address, as the
  // settings' domain) under `client`, and no fake provider is started.
  explicit SignInService(std::optional<std::string> identityProvider = std::nullopt, std::string client = kClient)
      : client_(std::move(client)) {
    if (identityProvider) providerBase_ = *identityProvider;
    data_ = freshDataDirectory("kalvex-signin-");
    port_ = listenOn(loop_, [this] { build(); }, listener_);
    loop_.call([this] {
      connectClients();
      // The settings name the service's own address, known only now, as the sign-in redirect.
      State::instance().updatePKCE(settings());
      publications_.clear();
      return 0;
    });
    accessToken = providerKey().sign({{"sub", "auth0|u1"}, {"aud", "https://api.test"}});
    tokenAnswer = answerWith(idClaims("g-1"));
    tokenClaims = idClaims("g-1");
  }

  ~SignInService() {
    loop_.call([this] {
      providerListener_.reset();
      return 0;
    });
    stopService();
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  std::string providerBase() const { return providerBase_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The claims of a sound ID token for the user of this global identifier, with the nonce of
  // the sign-in in progress once there is one.
  Json idClaims(const std::string& globalId) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    Json claims{{"iss", providerBase_ + "/"},
            {"aud", kClient},
            {"sub", "auth0|" + globalId},
            {"iat", now},
            {"exp", now + 3600},
            {providerBase_ + "/user_metadata",
             {{"global_id", globalId}, {"cloud_key", "ck-" + globalId}}}};
    return withNonce(std::move(claims));
  }
  // The claims with the current challenge's nonce added, unless they carry one already.
  Json withNonce(Json claims) {
    auto pkce = sharedPKCE();
    if (!claims.contains("nonce") && pkce && pkce->challenge) claims["nonce"] = pkce->challenge->nonce.get();
    return claims;
  }
  // The provider's token answer with an ID token signed by its key over these claims.
  Json answerWith(const Json& claims) const {
    return {{"access_token", accessToken}, {"token_type", "Bearer"},
            {"expires_in", 86400},         {"scope", "openid"},
            {"refresh_token", "rt-1"},     {"id_token", providerKey().sign(claims)}};
  }

  // A token exchange as the sign-in's POST /pkce/token does it, after its challenge: the
  // sign-in state then holds the provider's access token and both transports carry it, and
  // tokenAnswer carries the challenge's nonce.
  void exchangeToken() {
    if (call("GET", "/pkce/challenge").status != 200) throw std::runtime_error("challenge failed");
    tokenAnswer = answerWith(idClaims("g-1"));
    const Json exchange{{"grant_type", "authorization_code"},
                        {"client_id", kClient},
                        {"code", "c-1"},
                        {"redirect_uri", base() + "/pkce/response/code"},
                        {"code_verifier", "v"}};
    const auto r = call("POST", "/pkce/token", exchange.dump());
    if (r.status != 200) throw std::runtime_error("token exchange failed: " + r.body);
  }

  HttpResult call(const std::string& method, const std::string& target,
                  const std::string& body = "", std::vector<std::string> headers = {},
                  const std::string& contentType = "application/json",
                  std::chrono::seconds timeout = std::chrono::seconds(10)) {
    if (!body.empty()) headers.push_back("Content-Type: " + contentType);
    return httpCall(port_, method, target, headers, body, timeout);
  }
  unsigned port() const { return port_; }
  const std::filesystem::path& dataDirectory() const { return data_; }
  // POST /users/authenticate/from_token with the sign-in's own bearer credential.
  HttpResult authenticate(const Json& token) {
    return call("POST", "/users/authenticate/from_token", token.dump(),
                {"Authorization: Bearer " + accessToken});
  }

  void storeUser(const std::string& id) {
    loop_.call([&] {
      core::Auth0User user;
      user.userMetadata = core::Auth0UserMetadata{.globalId = id};
      usersFacade_->create(user);
      return 0;
    });
  }
  std::vector<std::string> storedUsers() {
    return loop_.call([&] {
      std::vector<std::string> ids;
      for (const auto& u : usersFacade_->snapshot().iterable) ids.push_back(*u.id);
      return ids;
    });
  }
  void setCurrentUser(const std::string& id) {
    loop_.call([&] { return currentUserFacade_->create(id); });
  }
  std::optional<std::string> currentUser() {
    return loop_.call([&] {
      auto rows = database_->allCurrentUsers();
      return rows.empty() ? std::nullopt : std::optional<std::string>(rows.front().uid);
    });
  }
  // Waits until the current user is `expected`, at once when it is already; the current user then.
  // The disconnect's clear is not awaited, and its loopback call and store write may take long on
  // a busy machine: only the test deadline bounds the wait.
  std::optional<std::string> currentUserSettledAt(const std::optional<std::string>& expected) {
    pollUntil([&] { return currentUser() == expected; }, std::chrono::milliseconds(5));
    return currentUser();
  }
  std::shared_ptr<core::PKCE> sharedPKCE() {
    return loop_.call([] { return State::instance().pkce.last().value_or(nullptr); });
  }
  std::optional<core::UserProfile> publishedUser() {
    return loop_.call([] { return State::instance().user.last().value_or(std::nullopt); });
  }
  // The order in which the two subjects were published since the start.
  std::vector<std::string> publications() {
    return loop_.call([this] { return publications_; });
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // Waits until the browser has been asked to open `count` URLs; the last one, or "".
  std::string waitForBrowser(size_t count) {
    for (int i = 0; i < 500 && opened().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto urls = opened();
    return urls.size() >= count ? urls[count - 1] : std::string();
  }
  // The targets the fake identity provider was asked for, in order.
  std::vector<std::string> providerTargets() {
    return loop_.call([this] { return providerTargets_; });
  }
  // The form bodies of the token exchanges the provider received.
  std::vector<std::string> tokenRequests() {
    return loop_.call([this] { return tokenRequests_; });
  }
  template <class Row>
  size_t rows() {
    return loop_.call([&] { return database_->all<Row>().size(); });
  }

  std::string accessToken;
  Json tokenAnswer;  // what authenticate() is given in the users tests
  // The claims of the ID token the fake provider's token exchange answers, signed then with the
  // sign-in's nonce added.
  Json tokenClaims;
  std::atomic<int> logoutStatus{200};  // the fake provider's logout answer
  std::string userInfoSubject = "auth0|g-1";  // the "sub" of the fake provider's user info
  Json keySet{{"keys", Json::array({providerKey().jwk()})}};

 private:
  // withNonce from the loop itself.
  Json withNonceOnLoop(Json claims) const {
    const auto& last = State::instance().pkce.last();
    if (!claims.contains("nonce") && last && *last && (*last)->challenge) {
      claims["nonce"] = (*last)->challenge->nonce.get();
    }
    return claims;
  }

  void build() {
    if (providerBase_.empty()) startFakeProvider();
    buildService();
  }

  void startFakeProvider() {
    provider_ = std::make_unique<Router>();
    provider_->add("ALL", "/oauth/token", [this](Request& r) -> Task<Result> {
      providerTargets_.emplace_back(r.message().target());
      tokenRequests_.push_back(r.body());
      co_return Response::json(200, answerWith(withNonceOnLoop(tokenClaims)));
    });
    provider_->add("ALL", "/userinfo", [this](Request& r) -> Task<Result> {
      providerTargets_.emplace_back(r.message().target());
      co_return Response::json(200, Json{{"sub", userInfoSubject},
                                         {"user_id", "auth0|u1"},
                                         {"name", "Ada"},
                                         {"email", "ada@example.com"}});
    });
    provider_->add("ALL", "/v2/logout", [this](Request& r) -> Task<Result> {
      providerTargets_.emplace_back(r.message().target());
      const int status = logoutStatus.load();
      co_return Response::text(status, status == 200 ? "OK" : "unavailable");
    });
    provider_->add("ALL", "/.well-known/jwks.json", [this](Request& r) -> Task<Result> {
      providerTargets_.emplace_back(r.message().target());
      co_return Response::json(200, keySet);
    });
    providerListener_ =
        std::make_unique<Listener>(loop_.executor(), "127.0.0.1", 0, provider_->handler());
    providerListener_->start();
    providerBase_ = "http://127.0.0.1:" + std::to_string(providerListener_->port());
  }

  // The service's own loopback clients, on one transport to its port.
  void connectClients() {
    transport_ = core::makeLoopbackApiClient(static_cast<uint16_t>(port_));
    pkceApi_.setValue(std::make_shared<core::PKCEApi>(*transport_));
    usersApi_.setValue(std::make_shared<core::UsersApi>(*transport_));
    userApi_.setValue(std::make_shared<core::UserApi>(*transport_));
    osApi_.setValue(std::make_shared<core::OSApi>(*transport_));
  }

  void stopService() {
    loop_.call([this] {
      listener_.reset();
      for (auto& watch : watches_) watch.cancel();
      watches_.clear();
      State::instance().update(nullptr, std::nullopt);  // the next start begins from the empty state
      return 0;
    });
    loop_.call([this] {
      os_.reset();
      users_.reset();
      user_.reset();
      pkce_.reset();
      usersFacade_.reset();
      userFacade_.reset();
      currentUserFacade_.reset();
      stores_.reset();
      database_.reset();
      holder_.reset();
      return 0;
    });
  }

  void buildService(uint16_t port = 0) {
    holder_ = std::make_unique<Auth0InternalServer>();
    std::filesystem::create_directories(data_ / "support");
    // The key is found as the service finds it: in the Secret Service or the key file, made only
    // while nothing sealed is stored.
    auto keys = std::make_shared<storage::SealingKeySource>((data_ / "support").string(), secretService_, keyFile_);
    database_ = testStore(loop_.io(), data_, storage::secretBoxOf(keys, [this] { return database_->hasSealedValues(); }));
    database_->open();
    stores_ = std::make_unique<storage::PKCEDatabaseFacade>(*database_, "LOCAL");
    usersFacade_ = std::make_unique<storage::UsersDatabaseFacade>(*database_, "LOCAL");
    userFacade_ = std::make_unique<storage::UserDatabaseFacade>(*database_, "LOCAL", loop_.io());
    currentUserFacade_ = std::make_unique<storage::CurrentUserDatabaseFacade>(*database_, "LOCAL");

    pkce_ = std::make_unique<PKCEInternalServer>(
        *database_, LoopFuture<std::string>::ready(kServiceId), *stores_, pkceApi_, kWebApp,
        *holder_, [this](const std::string& url) {
          std::lock_guard lock(mutex_);
          opened_.push_back(url);
        });
    user_ = std::make_unique<UserInternalServer>(*database_, *userFacade_, *currentUserFacade_,
                                                 userApi_);
    users_ = std::make_unique<UsersInternalServer>(*database_, *usersFacade_, usersApi_, userApi_,
                                                   *holder_);
    users_->linkSignIn(pkce_->link());
    os_ = std::make_unique<OSInternalServer>(osApi_, usersApi_, *pkce_, userApi_, kWebApp);

    watches_.push_back(
        State::instance().pkce.subscribe([this](const std::shared_ptr<core::PKCE>& p) {
          if (p) publications_.push_back("pkce");
        }));
    watches_.push_back(
        State::instance().user.subscribe([this](const std::optional<core::UserProfile>& u) {
          if (u) publications_.push_back("user");
        }));

    listener_ = serviceListener(loop_.executor(), {mount(*pkce_), mount(*os_), mount(*users_), mount(*user_)},
                                serviceOriginPolicy(kWebApp, providerBase_, {}, pkce_.get()), port);
  }

  // The sign-in settings as start-up publishes them (identity provider: the fake).
  std::shared_ptr<core::PKCE> settings() const {
    auto pkce = std::make_shared<core::PKCE>();
    pkce->auth0 = core::Auth0{
        .domain = providerBase_,
        .client = client_,
        .audience = "https://api.test",
        .redirects = core::Auth0Redirects{.authenticated = base() + "/pkce/response/code",
                                          .unauthenticated = kWebApp},
        .oAuth = core::OAuth{}};
    return pkce;
  }

  std::string client_;
  std::filesystem::path data_;
  LoopThread loop_;
  std::shared_ptr<storage::KeyStore> secretService_ = std::make_shared<storage::MemoryKeyStore>();
  std::shared_ptr<storage::KeyStore> keyFile_ = std::make_shared<storage::MemoryKeyStore>();
  std::unique_ptr<database::Database> database_;
  std::unique_ptr<storage::PKCEDatabaseFacade> stores_;
  std::unique_ptr<storage::UsersDatabaseFacade> usersFacade_;
  std::unique_ptr<storage::UserDatabaseFacade> userFacade_;
  std::unique_ptr<storage::CurrentUserDatabaseFacade> currentUserFacade_;
  std::unique_ptr<Auth0InternalServer> holder_;
  LoopFuture<std::shared_ptr<core::PKCEApi>> pkceApi_;
  LoopFuture<std::shared_ptr<core::UsersApi>> usersApi_;
  LoopFuture<std::shared_ptr<core::UserApi>> userApi_;
  LoopFuture<std::shared_ptr<core::OSApi>> osApi_;
  std::unique_ptr<core::LoopbackApiClient> transport_;
  std::unique_ptr<PKCEInternalServer> pkce_;
  std::unique_ptr<UserInternalServer> user_;
  std::unique_ptr<UsersInternalServer> users_;
  std::unique_ptr<OSInternalServer> os_;
  std::unique_ptr<Router> provider_;
  std::unique_ptr<Listener> providerListener_;
  std::string providerBase_;
  std::vector<std::string> providerTargets_;
  std::vector<std::string> tokenRequests_;
  std::vector<Subscription> watches_;
  std::vector<std::string> publications_;
  std::unique_ptr<RuntimeListener> listener_;
  unsigned port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace kalvex::server::testing
