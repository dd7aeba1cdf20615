/*
 * Builds Endpoints whose registration closure holds the router by reference and forwards to its
 * get or post, so mounting the endpoint later registers it on that router. routeOf finds a
 * handler's pattern by a linear search of a server's route table.
 */
#include "server/runtime/endpoint.h"

namespace kalvex::server {

Endpoint Endpoint::get(Router& router, std::string_view route, ResultHandler handler,
                       std::optional<Middleware> use) {
  return {[&router](std::string_view r, ResultHandler h, std::optional<Middleware> u) {
            router.get(r, std::move(h), std::move(u));
          },
          std::string(route), std::move(handler), std::move(use)};
}

Endpoint Endpoint::post(Router& router, std::string_view route, ResultHandler handler,
                        std::optional<Middleware> use) {
  return {[&router](std::string_view r, ResultHandler h, std::optional<Middleware> u) {
            router.post(r, std::move(h), std::move(u));
          },
          std::string(route), std::move(handler), std::move(use)};
}

std::string_view routeOf(RouteTable table, std::string_view name) {
  for (const auto& [key, pattern] : table) {
    if (key == name) return pattern;
  }
  // A name absent from the table ends in a logic_error, never an empty pattern.
  throw std::logic_error("No route named " + std::string(name));
}

}  // namespace kalvex::server
