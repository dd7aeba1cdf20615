#include "server/middleware/error_middleware.h"

#include "server/middleware/cors_middleware.h"

namespace kalvex::server {

Middleware errorMiddleware(CaptureFailure capture) {
  MiddlewareHooks hooks;
  hooks.onError = [capture = std::move(capture)](std::exception_ptr failure, Request&) -> Task<Response> {
    Json body = {{"error", "Internal Server Error"}};
    if (capture) {
      if (auto eventId = co_await capture(failure)) body["eventId"] = *eventId;
    }
    Response answer = Response::json(500, body);
    Response withCors = addCorsHeaders(std::move(answer));
    withCors.setHeader("Content-Type", "application/json");
    co_return withCors;
  };
  return createMiddleware(std::move(hooks));
}

}  // namespace kalvex::server
