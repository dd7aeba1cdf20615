#include "server/middleware/error_middleware.h"

#include "common/answered_failure.h"
#include "server/middleware/cors_middleware.h"

namespace kalvex::server {

Middleware errorMiddleware(CaptureFailure capture) {
  MiddlewareHooks hooks;
  hooks.onError = [capture = std::move(capture)](std::exception_ptr failure, Request&) -> Task<Response> {
    // A failure that is no fault of ours (a refused request, another program's lock, a full
    // disk, a damaged file, work the stop ended) says what it is with its own status, and is not
    // reported.
    std::optional<int> status;
    Json body = {{"error", "Internal Server Error"}};
    try {
      std::rethrow_exception(failure);
    } catch (const AnsweredFailure& answered) {
      status = answered.status();
      body = {{"error", answered.message()}};
    } catch (...) {
    }
    if (!status && capture) {
      if (auto eventId = co_await capture(failure)) body["eventId"] = *eventId;
    }
    Response answer = Response::json(status.value_or(500), body);
    Response withCors = addCorsHeaders(std::move(answer));
    withCors.setHeader("Content-Type", "application/json");
    co_return withCors;
  };
  return createMiddleware(std::move(hooks));
}

}  // namespace kalvex::server
