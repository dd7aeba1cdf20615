/*
 * Publishes reachability on State's connectivity subject. The constructor spawns initialize()
 * detached unless the checker is missing or has no targets. initialize() emits the first probe
 * result and then subscribes, so later status changes are emitted too.
 */
#include "server/connectivity/connectivity_internal_server.h"

#include <spdlog/spdlog.h>

namespace kalvex::server {

namespace {
// Outside the coroutine on purpose (see loop_future.h).
Subscription publishChanges(ConnectivityChecker& checker, State& state) {
  return checker.onStatusChange([&state](bool connected) { state.connectivity.emit(connected); });
}
}  // namespace

ConnectivityInternalServer::ConnectivityInternalServer(asio::any_io_executor executor, State& state,
                                                       std::shared_ptr<ConnectivityChecker> checker)
    : state_(state), checker_(std::move(checker)) {
  if (!checker_ || checker_->targets().empty()) {
    spdlog::info("No connectivity probe targets; connectivity checks are off");
    return;
  }
  asio::co_spawn(executor, initialize(), asio::detached);
}

Task<void> ConnectivityInternalServer::initialize() {
  // The first answer is emitted before subscribing, so readers get a value even if the status
  // never changes.
  bool first = co_await checker_->hasConnection();
  state_.connectivity.emit(first);
  listener_ = publishChanges(*checker_, state_);
}

}  // namespace kalvex::server
