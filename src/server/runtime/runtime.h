// The HTTP runtime: mounts every server's endpoints on its router, chains the routers into one
// cascade, wraps it in the middlewares and serves it on the loopback address once a port is
// known.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/runtime/endpoint.h"
#include "server/http/cascade.h"
#include "server/http/listener.h"
#include "server/http/middleware.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

struct Runtime {
  std::string address;
  // The free candidate ports, lowest first; the listener takes the first it can bind.
  LoopFuture<std::vector<uint16_t>> port;
  std::vector<ServerMount> servers;
  // Outermost first.
  std::vector<Middleware> middlewares;
  bool hotReload = false;
  // The cascade of the servers' routers, set by the first init().
  Handler handler;

  // The request handler of the whole service (middlewares around the cascade); built once.
  Handler init();

 private:
  Handler pipeline_;
};

// Serves one Runtime: waits for its ports, binds the first free one (a bind failure is logged
// and the next candidate tried) and reports the outcome.
class RuntimeListener {
 public:
  RuntimeListener(asio::any_io_executor executor, Runtime runtime);
  RuntimeListener(const RuntimeListener&) = delete;
  RuntimeListener& operator=(const RuntimeListener&) = delete;

  Runtime& runtime() { return runtime_; }
  // "Successfully Running Server at http://localhost:<port>: Hot Reload Status:false", or the
  // failure to start (no port, nothing could be bound).
  LoopFuture<std::string> started;
  // The port actually bound.
  LoopFuture<uint16_t> boundPort;

  // Stops serving (Listener::stop); a listener not started yet never starts.
  Task<void> stop(std::chrono::milliseconds grace);

 private:
  Task<void> start();

  asio::any_io_executor executor_;
  Runtime runtime_;
  std::unique_ptr<Listener> listener_;
  bool stopped_ = false;
};

// The process-wide runtime server: at most one exists.
class RuntimeServer {
 public:
  // Creates the single instance and starts it as soon as the runtime's port resolves. A second
  // call fails with "Quorlet Server has already been initialized with a configuration.".
  static RuntimeServer& create(asio::any_io_executor executor, Runtime runtime);
  // The instance; fails with "Quorlet Server has not been initialized with a configuration
  // yet. Please Initialize with a configuration." before create().
  static RuntimeServer& instance();

  Runtime& runtime() { return listener_.runtime(); }
  LoopFuture<std::string>& started() { return listener_.started; }
  LoopFuture<uint16_t>& boundPort() { return listener_.boundPort; }
  Task<void> stop(std::chrono::milliseconds grace) { return listener_.stop(grace); }

 private:
  RuntimeServer(asio::any_io_executor executor, Runtime runtime);
  RuntimeListener listener_;
};

}  // namespace kalvex::server
