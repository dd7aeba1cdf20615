/*
 * Sets the two CORS headers on an answer and builds the shared middleware. An OPTIONS request is
 * answered at once with an empty 200 carrying the headers, and every other answer gets them on its
 * way out.
 */
#include "server/middleware/cors_middleware.h"

namespace kalvex::server {

Response addCorsHeaders(Response answer) {
  for (const auto& [name, value] : kCorsHeaders) answer.setHeader(name, value);
  return answer;
}

const Middleware& cors() {
  // The middleware is a function-local static, built on the first call and shared by every caller.
  static const Middleware middleware = createMiddleware({
      .onRequest = [](Request& request) -> std::optional<Response> {
        if (request.method() != "OPTIONS") return std::nullopt;
        return addCorsHeaders(Response::text(200, "", ""));
      },
      .onAnswer = [](Response answer) { return addCorsHeaders(std::move(answer)); },
      .onError = nullptr,
  });
  return middleware;
}

}  // namespace kalvex::server
