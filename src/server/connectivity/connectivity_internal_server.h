// Serves no route: from its construction on it publishes internet reachability on the
// connectivity subject of State, where the connector servers read it.
#pragma once

#include <memory>
#include <vector>

#include "server/runtime/connectivity_checker.h"
#include "server/runtime/endpoint.h"
#include "server/runtime/state.h"

namespace kalvex::server {

class ConnectivityInternalServer {
 public:
  // Starts watching at once; nothing waits for the first answer, which may take the probes'
  // time-outs. Without probe targets (the setting named none that parse) connectivity checks are
  // off: the log says so once and nothing is published.
  ConnectivityInternalServer(asio::any_io_executor executor, State& state,
                             std::shared_ptr<ConnectivityChecker> checker);

  Router router;
  const std::vector<Endpoint>& endpoints() const { return endpoints_; }

 private:
  Task<void> initialize();

  State& state_;
  std::shared_ptr<ConnectivityChecker> checker_;
  std::vector<Endpoint> endpoints_;
  Subscription listener_;
};

}  // namespace kalvex::server
