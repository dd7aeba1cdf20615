// A router: an ordered list of routes with "<name>" path parameters and a not-found answer.
//
// Routes are tried in registration order; the first whose method and pattern match answers.
// A GET registration also registers HEAD (first) for the same pattern and handler; the
// listener sends a HEAD answer without its body. Unmatched requests get 404 "Route not found"
// with no content type. Path parameters reach the handler percent-decoded; a parameter with a
// malformed escape ("%zz", a "%" at its end) is refused 400.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/handler.h"
#include "server/http/result.h"

namespace kalvex::server {

class Router {
 public:
  Router() = default;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Registers one route. Refuses a pattern not starting with "/" ("expected route to start
  // with a slash") and a method that is not an HTTP method or "ALL" ("expected a valid HTTP
  // method").
  void add(std::string_view method, std::string_view route, ResultHandler handler,
           std::optional<Middleware> use = std::nullopt);
  void get(std::string_view route, ResultHandler handler, std::optional<Middleware> use = std::nullopt);
  void post(std::string_view route, ResultHandler handler, std::optional<Middleware> use = std::nullopt);

  // Answers the request with the first matching route, or 404 "Route not found".
  Task<Response> operator()(Request& request) const;
  // Whether a route matches the request's method and path, so that it is not answered 404
  // "Route not found" without running anything.
  bool routes(const Request& request) const;

  // This router as a cascade handler; the router must outlive it.
  Handler handler() const;

  static Response notFound();

 private:
  struct Segment {
    std::string text;
    bool parameter;
  };
  struct Route {
    std::string method;
    std::vector<Segment> segments;
    Handler handler;
  };
  // The first route for the method and the path, or nothing.
  const Route* find(std::string_view method, std::string_view path) const;
  static bool match(const Route& route, std::string_view path);
  std::vector<Route> routes_;
};

}  // namespace kalvex::server
