// The resource-server contract: each server has its own `router` and a list of `Endpoint`s
// (built on first use, in the order routes are tried); the runtime mounts them the same way
// for every server.
#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http/router.h"

namespace kalvex::server {

// A router's registration for one method, bound to that router.
using RouteRegistration =
    std::function<void(std::string_view route, ResultHandler handler, std::optional<Middleware> use)>;

struct Endpoint {
  RouteRegistration method;
  std::string route;
  ResultHandler handler;
  std::optional<Middleware> use;

  static Endpoint get(Router& router, std::string_view route, ResultHandler handler,
                      std::optional<Middleware> use = std::nullopt);
  static Endpoint post(Router& router, std::string_view route, ResultHandler handler,
                       std::optional<Middleware> use = std::nullopt);
};

// A server's static table from handler name to route pattern.
using RouteTable = std::span<const std::pair<std::string_view, std::string_view>>;

// The pattern under `name`; a name missing from the table is a programming error.
std::string_view routeOf(RouteTable table, std::string_view name);

// A server method as a route handler: its result (any type Result accepts) becomes the answer.
template <class S, class R>
ResultHandler bindHandler(S* server, Task<R> (S::*method)(Request&)) {
  return [server, method](Request& request) -> Task<Result> {
    // Awaited into a local first: GCC 12 mishandles a class result awaited inside co_return.
    R value = co_await (server->*method)(request);
    co_return Result(std::move(value));
  };
}

template <class S>
concept ResourceServer = requires(S& s) {
  { s.router } -> std::convertible_to<Router&>;
  { s.endpoints() } -> std::convertible_to<const std::vector<Endpoint>&>;
};

// How the runtime sees a server: its router and its endpoints, nothing else.
struct ServerMount {
  Router* router;
  std::function<const std::vector<Endpoint>&()> endpoints;
};

// The server must outlive the runtime (servers live until the process exits).
template <ResourceServer S>
ServerMount mount(S& server) {
  return {&server.router, [&server]() -> const std::vector<Endpoint>& { return server.endpoints(); }};
}

}  // namespace kalvex::server
