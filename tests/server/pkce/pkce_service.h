// The PKCE server on a real store in a fresh temporary data directory, served by a real
// runtime (the service's middlewares) on an ephemeral loopback port, with a fake identity
// provider on 127.0.0.1 and a browser that only records the URLs it is asked to open.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/api/loopback_api_client.h"
#include "core/api/pkce_api.h"
#include "database/database.h"
#include "database/tables/moor_sign_in.h"
#include "facades/secrets/key_store.h"
#include "facades/secrets/sealing_key.h"
#include "facades/sign_in_stores.h"
#include "server/auth0/auth0_internal_server.h"
#include "server/http/listener.h"
#include "server/http/router.h"
#include "server/runtime/pipeline.h"
#include "server/pkce/pkce_internal_server.h"
#include "server/runtime/runtime.h"
#include "server/runtime/state.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "server/support/served_store.h"

namespace kalvex::server::testing {

struct ProviderRequest {
  std::string target, body, contentType, authorization;
};

class PKCEService {
 public:
  static constexpr const char* kWebApp = "https://web.test";
  static constexpr const char* kServiceId = "svc-1";

  explicit PKCEService(database::WriteLock::Limits writeLock = {}) : writeLock_(writeLock) {
    data_ = freshDataDirectory("kalvex-pkce-");
    port_ = listenOn(loop_, [this] { build(); }, listener_);
    loop_.call([this] {
      transport_ = core::makeLoopbackApiClient(static_cast<uint16_t>(port_));
      pkceApi_.setValue(std::make_shared<core::PKCEApi>(*transport_));
      installSpy();
      return 0;
    });
  }

  ~PKCEService() {
    loop_.call([this] {
      listener_.reset();
      provider_.reset();
      State::instance().update(nullptr, std::nullopt);  // the next test starts from the empty state
      return 0;
    });
    loop_.call([this] {
      server_.reset();
      stores_.reset();
      database_.reset();
      return 0;
    });
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  // The sign-in settings as start-up publishes them (identity provider: the fake).
  std::shared_ptr<core::PKCE> settings() const {
    auto pkce = std::make_shared<core::PKCE>();
    pkce->auth0 = core::Auth0{
        .domain = providerBase_,
        .client = "client-1",
        .audience = "https://api.test",
        .redirects = core::Auth0Redirects{.authenticated = base() + "/pkce/response/code",
                                          .unauthenticated = kWebApp},
        .oAuth = core::OAuth{}};
    return pkce;
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  unsigned port() const { return port_; }

  // A call as the service's own loopback clients make it (with the loopback key), or, with
  // `ownClient` false, as any other local process or page.
  HttpResult call(const std::string& method, const std::string& target,
                  const std::string& body = "",
                  const std::string& contentType = "application/json", bool ownClient = true) {
    std::vector<std::string> headers;
    if (!body.empty()) headers.push_back("Content-Type: " + contentType);
    if (ownClient) headers.push_back(std::string(core::kLoopbackKeyHeader) + ": " + core::loopbackKey());
    return httpCall(port_, method, target, headers, body);
  }

  // Runs f on the loop and returns its result.
  template <class F>
  auto onLoop(F f) {
    return loop_.call(std::move(f));
  }
  LoopThread& loop() { return loop_; }
  PKCEInternalServer& server() { return *server_; }
  Auth0InternalServer& holder() { return holder_; }
  core::LoopbackApiClient& loopback() { return *transport_; }
  storage::PKCEDatabaseFacade& stores() { return *stores_; }

  // The "Authorization" header that a loopback request naming "auth0" carries ("" for none).
  // Fails with "Authentication undefined: auth0" while no scheme is stored.
  std::string loopbackAuthorization() { return loop_.run(spyCall()); }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<ProviderRequest> providerRequests() {
    return loop_.call([this] { return providerRequests_; });
  }
  std::filesystem::path storeFile() const { return storeFileIn(data_); }
  // The number of rows of one sign-in table.
  template <class Row>
  size_t rows() {
    return loop_.call([&] { return database_->all<Row>().size(); });
  }

 private:
  void build() {
    provider_ = std::make_unique<Router>();
    provider_->add("ALL", "/oauth/token", [this](Request& r) -> Task<Result> {
      record(r);
      co_return Response::text(
          200,
          R"({"access_token":"at-1","token_type":"Bearer","expires_in":86400,"scope":"openid","refresh_token":"rt-1","id_token":"it-1"})",
          "application/json");
    });
    provider_->add("ALL", "/userinfo", [this](Request& r) -> Task<Result> {
      record(r);
      co_return Response::text(200, R"({"user_id":"u1"})", "application/json");
    });
    provider_->add("ALL", "/v2/logout", [this](Request& r) -> Task<Result> {
      record(r);
      co_return Response::text(200, "OK");
    });
    providerListener_ =
        std::make_unique<Listener>(loop_.executor(), "127.0.0.1", 0, provider_->handler());
    providerListener_->start();
    providerBase_ = "http://127.0.0.1:" + std::to_string(providerListener_->port());

    database_ = testStore(loop_.io(), data_, keys_, {}, writeLock_);
    database_->open();
    stores_ = std::make_unique<storage::PKCEDatabaseFacade>(*database_, "LOCAL");
    server_ = std::make_unique<PKCEInternalServer>(
        *database_, LoopFuture<std::string>::ready(kServiceId), *stores_, pkceApi_, kWebApp,
        holder_, [this](const std::string& url) {
          std::lock_guard lock(mutex_);
          opened_.push_back(url);
        });
    State::instance().updatePKCE(settings());

    listener_ = serviceListener(loop_.executor(), {mount(*server_)});
  }

  // A hook on the loopback transport that answers "/spy" itself and keeps its credential.
  void installSpy() {
    core::ApiHook hook;
    hook.onRequest = [this](core::ApiRequest& request) { return spy(request); };
    transport_->addHook(std::move(hook));
  }
  Task<std::optional<core::ApiAnswer>> spy(core::ApiRequest& request) {
    if (request.url.find("/spy") == std::string::npos) co_return std::nullopt;
    auto it = request.headers.find("Authorization");
    spied_ = it == request.headers.end() ? std::string() : it->second;
    co_return core::ApiAnswer{200, "{}"};
  }
  Task<std::string> spyCall() {
    std::vector<std::string> names{"auth0"};
    co_await transport_->send("/spy", {}, {}, names, "GET", {});
    co_return spied_;
  }

  void record(Request& r) {
    providerRequests_.push_back({std::string(r.message().target()), r.body(),
                                 r.header("Content-Type"), r.header("Authorization")});
  }

  std::filesystem::path data_;
  database::WriteLock::Limits writeLock_;
  LoopThread loop_;
  storage::MemoryKeyStore keys_;
  std::unique_ptr<database::Database> database_;
  std::unique_ptr<storage::PKCEDatabaseFacade> stores_;
  Auth0InternalServer holder_;
  LoopFuture<std::shared_ptr<core::PKCEApi>> pkceApi_;
  std::unique_ptr<core::LoopbackApiClient> transport_;
  std::unique_ptr<PKCEInternalServer> server_;
  std::unique_ptr<Router> provider_;
  std::unique_ptr<Listener> providerListener_;
  std::string providerBase_;
  std::vector<ProviderRequest> providerRequests_;
  std::unique_ptr<RuntimeListener> listener_;
  unsigned port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::string spied_;
};

}  // namespace kalvex::server::testing
