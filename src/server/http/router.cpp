/*
 * Keeps routes in registration order, each a method and a list of literal or parameter segments,
 * with its result handler wrapped so it yields a Response. Lookup takes the first route whose
 * method (or "ALL"), segment count and texts fit. The call operator then splits the path again,
 * percent-decodes only the parameter parts, stores them on the request and awaits the route's
 * handler.
 */
#include "server/http/router.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/percent_decoding.h"
#include "server/http/refusal.h"

namespace kalvex::server {

namespace {

constexpr std::array<std::string_view, 10> kMethods = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "CONNECT", "TRACE", "ALL"};

std::vector<std::string_view> splitPath(std::string_view path) {
  // path starts with "/"; "/a/b" -> {"a", "b"}, "/" -> {""}, "/a/" -> {"a", ""}
  std::vector<std::string_view> parts;
  // Starts past the leading slash, which add and find check for before any split.
  size_t start = 1;
  while (true) {
    auto slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

void Router::add(std::string_view method, std::string_view route, ResultHandler handler,
                 std::optional<Middleware> use) {
  std::string upper(method);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (std::find(kMethods.begin(), kMethods.end(), upper) == kMethods.end()) {
    throw std::invalid_argument("expected a valid HTTP method");
  }
  if (route.empty() || route.front() != '/') {
    throw std::invalid_argument("expected route to start with a slash");
  }
  Route entry{upper, {}, nullptr};
  for (auto part : splitPath(route)) {
    // Only "<x>" with at least one inner character is a parameter; "<>" stays a literal segment,
    // and the stored name drops the brackets.
    bool parameter = part.size() > 2 && part.front() == '<' && part.back() == '>';
    entry.segments.push_back(
        {std::string(parameter ? part.substr(1, part.size() - 2) : part), parameter});
  }
  Handler call = [h = std::move(handler)](Request& request) -> Task<Response> {
    Result result = co_await h(request);
    Response answer = co_await toResponse(std::move(result), request);
    co_return answer;
  };
  // Middleware wraps the already-converted handler, so it sees the Response that toResponse built.
  entry.handler = use ? (*use)(std::move(call)) : std::move(call);
  routes_.push_back(std::move(entry));
}

void Router::get(std::string_view route, ResultHandler handler, std::optional<Middleware> use) {
  // HEAD is registered before GET so that a HEAD request matches its own entry; each registration
  // gets its own copy of the handler and middleware.
  add("HEAD", route, handler, use);
  add("GET", route, std::move(handler), std::move(use));
}

void Router::post(std::string_view route, ResultHandler handler, std::optional<Middleware> use) {
  add("POST", route, std::move(handler), std::move(use));
}

bool Router::match(const Route& route, std::string_view path) {
  // Walks the path's parts in place: the cascade asks every router for every request.
  size_t i = 0;
  size_t start = 1;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // A path with more parts than segments fails here, and one with fewer fails the final count
    // check.
    if (i == route.segments.size()) return false;
    const auto& seg = route.segments[i++];
    // A parameter takes any non-empty part, so "/a//b" never fills one with an empty value.
    // Literals compare the raw, still-encoded text.
    if (seg.parameter ? part.empty() : seg.text != part) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return i == route.segments.size();
}

const Router::Route* Router::find(std::string_view method, std::string_view path) const {
  if (path.empty() || path.front() != '/') return nullptr;
  for (const auto& route : routes_) {
    // Exact comparison works because Request upper-cases incoming methods and add upper-cased the
    // stored ones.
    if (route.method != "ALL" && route.method != method) continue;
    if (match(route, path)) return &route;
  }
  return nullptr;
}

Response Router::notFound() { return Response::text(404, "Route not found", ""); }

Task<Response> Router::operator()(Request& request) const {
  const Route* route = find(request.method(), request.path());
  if (!route) co_return notFound();
  // The matched route has exactly as many segments as the path has parts, so indexing segments by
  // i stays in range.
  const std::vector<std::string_view> parts = splitPath(request.path());
  std::map<std::string, std::string, std::less<>> params;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!route->segments[i].parameter) continue;
    // Decoded only now, once the raw segments matched: an escaped "/" stays inside its value
    // instead of making the path another route's shape.
    auto value = percentDecoded(parts[i], false);
    if (!value) throw RequestRefused(400, "The path holds a malformed percent escape: " + std::string(parts[i]));
    params.emplace(route->segments[i].text, std::move(*value));
  }
  request.setParams(std::move(params));
  Response answer = co_await route->handler(request);
  co_return answer;
}

bool Router::routes(const Request& request) const { return find(request.method(), request.path()) != nullptr; }

Handler Router::handler() const {
  return [this](Request& request) { return (*this)(request); };
}

}  // namespace kalvex::server
