#include "server/auth0/auth0_internal_server.h"

#include <exception>
#include <string>

#include "common/errors.h"

namespace kalvex::server {

namespace {

// The client and the transport it sends through, kept alive together by the client's owners.
struct Auth0Client {
  explicit Auth0Client(std::string base) : transport(std::move(base)), api(transport) {
    transport.setTimeout(Auth0InternalServer::kCallTimeLimit);
  }
  core::ApiTransport transport;
  core::Auth0Api api;
};

}  // namespace

Auth0InternalServer& Auth0InternalServer::instance() {
  static Auth0InternalServer holder;
  return holder;
}

Task<std::shared_ptr<core::Auth0Api>> Auth0InternalServer::internal() {
  if (!started_) {
    started_ = true;
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    startBuilding(executor);
  }
  std::shared_ptr<core::Auth0Api> api = co_await client_.get();
  co_return api;
}

// Built on its own, so that a caller that goes away while waiting for the settings does not
// leave the client half made for everybody else.
void Auth0InternalServer::startBuilding(const asio::any_io_executor& executor) {
  spawnInto(executor, client_, [this] { return build(); });
}

Task<std::shared_ptr<core::Auth0Api>> Auth0InternalServer::build() {
  const LoopFuture<std::shared_ptr<core::PKCE>> published = firstPresent(state_.pkce);
  const std::shared_ptr<core::PKCE> pkce = co_await published.get();
  if (!pkce->auth0) throw TypeError("The sign-in state holds no identity-provider settings.");
  auto client = std::make_shared<Auth0Client>(pkce->auth0->domain.get());
  co_return std::shared_ptr<core::Auth0Api>(client, &client->api);
}

}  // namespace kalvex::server
