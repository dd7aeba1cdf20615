// The holder of the service's one identity-provider client.
//
// The client is built once, from the first sign-in state published on State, at the first
// call of internal(); every caller gets the same object, so the hook and the bearer scheme the
// PKCE server puts on its transport are seen by all. It serves no routes. Every call the client
// sends to the identity provider fails once kCallTimeLimit passes without an answer.
#pragma once

#include <chrono>
#include <memory>

#include "core/api/auth0_api.h"
#include "common/loop/loop_future.h"
#include "server/runtime/state.h"

namespace kalvex::server {

class Auth0InternalServer {
 public:
  static constexpr std::chrono::seconds kCallTimeLimit{10};

  // The process-wide holder; the first call creates it.
  static Auth0InternalServer& instance();

  // A holder of its own over the given state (tests build one per identity provider).
  explicit Auth0InternalServer(State& state = State::instance()) : state_(state) {}
  Auth0InternalServer(const Auth0InternalServer&) = delete;
  Auth0InternalServer& operator=(const Auth0InternalServer&) = delete;

  // The shared client. Waits until the sign-in state is published; fails, now and for every
  // later caller, when that state carries no identity-provider settings.
  Task<std::shared_ptr<core::Auth0Api>> internal();

 private:
  void startBuilding(const asio::any_io_executor& executor);
  Task<std::shared_ptr<core::Auth0Api>> build();

  State& state_;
  bool started_ = false;
  LoopFuture<std::shared_ptr<core::Auth0Api>> client_;
};

}  // namespace kalvex::server
