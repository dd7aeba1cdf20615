/*
 * Builds and serves the service's request handler. Runtime::init registers each mounted endpoint
 * on its router, chains the routers into a cascade and wraps that in the middlewares.
 * RuntimeListener awaits the candidate ports, binds the first that works and settles both of its
 * futures either way. RuntimeServer keeps one listener in a static slot, so create must come
 * before instance.
 */
#include "server/runtime/runtime.h"

#include <spdlog/spdlog.h>

#include "server/runtime/automated_port.h"

namespace kalvex::server {

Handler Runtime::init() {
  // Later calls return the cached pipeline, so endpoints are registered on their routers only
  // once.
  if (pipeline_) return pipeline_;
  std::vector<CascadeStep> routers;
  for (const auto& server : servers) {
    for (const auto& endpoint : server.endpoints()) {
      endpoint.method(endpoint.route, endpoint.handler, endpoint.use);
    }
    const Router* router = server.router;
    // The step's test negates routes(request), so it holds when this router has no matching route.
    // Steps follow the order in which the servers were mounted.
    routers.push_back({router->handler(), [router](const Request& request) { return !router->routes(request); }});
  }
  handler = cascade(std::move(routers));
  pipeline_ = applyMiddlewares(middlewares, handler);
  return pipeline_;
}

RuntimeListener::RuntimeListener(asio::any_io_executor executor, Runtime runtime)
    : executor_(std::move(executor)), runtime_(std::move(runtime)) {
  if (runtime_.address.empty()) runtime_.address = AutomatedPort::ipV4();
  asio::co_spawn(executor_, start(), asio::detached);
}

Task<void> RuntimeListener::start() {
  std::exception_ptr failure;
  try {
    auto candidates = co_await runtime_.port.get();
    Handler handler = runtime_.init();
    for (uint16_t port : candidates) {
      // This check runs before each bind, so a stop() that arrives while the ports are awaited, or
      // between attempts, makes start fail instead of binding.
      if (stopped_) throw std::runtime_error("The service is stopping");
      try {
        listener_ = std::make_unique<Listener>(executor_, runtime_.address, port, handler);
      } catch (const boost::system::system_error& e) {
        spdlog::warn("Port {} could not be bound ({}); trying the next free port", port, e.what());
        continue;
      }
      listener_->start();
      boundPort.setValue(listener_->port());
      started.setValue("Successfully Running Server at http://localhost:" +
                       std::to_string(listener_->port()) + ": Hot Reload Status:" +
                       (runtime_.hotReload ? "true" : "false"));
      co_return;
    }
    throw std::runtime_error(candidates.empty() ? "No free port among the candidates"
                                                : "None of the free ports could be bound");
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    spdlog::error("The local API could not start: {}", e.what());
  }
  boundPort.setError(failure);
  started.setError(failure);
}

Task<void> RuntimeListener::stop(std::chrono::milliseconds grace) {
  stopped_ = true;
  if (listener_) co_await listener_->stop(grace);
}

namespace {
std::unique_ptr<RuntimeServer>& slot() {
  static std::unique_ptr<RuntimeServer> instance;
  return instance;
}
}  // namespace

RuntimeServer::RuntimeServer(asio::any_io_executor executor, Runtime runtime)
    : listener_(std::move(executor), std::move(runtime)) {}

RuntimeServer& RuntimeServer::create(asio::any_io_executor executor, Runtime runtime) {
  if (slot()) throw std::logic_error("Quorlet Server has already been initialized with a configuration.");
  slot().reset(new RuntimeServer(std::move(executor), std::move(runtime)));
  return *slot();
}

RuntimeServer& RuntimeServer::instance() {
  if (!slot()) {
    throw std::logic_error(
        "Quorlet Server has not been initialized with a configuration yet. Please Initialize "
        "with a configuration.");
  }
  return *slot();
}

}  // namespace kalvex::server
