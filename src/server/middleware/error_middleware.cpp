#include "server/middleware/error_middleware.h"

#include "database/secret_box.h"
#include "database/write_lock.h"
#include "server/http/refusal.h"
#include "server/middleware/cors_middleware.h"

namespace kalvex::server {

Middleware errorMiddleware(CaptureFailure capture) {
  MiddlewareHooks hooks;
  hooks.onError = [capture = std::move(capture)](std::exception_ptr failure, Request&) -> Task<Response> {
    // A refused request is the caller's mistake, not a fault: its own status and message, no report.
    int status = 500;
    Json body = {{"error", "Internal Server Error"}};
    try {
      std::rethrow_exception(failure);
    } catch (const RequestRefused& refused) {
      status = refused.status();
      body = {{"error", refused.what()}};
    } catch (const database::StoreBusyError& busy) {
      // Another program's lock, not a fault of ours: the caller may try again.
      status = 503;
      body = {{"error", busy.what()}};
    } catch (const database::SecretError& sealing) {
      // The sealing key cannot be had (its text says what to do, and never holds a key).
      status = 503;
      body = {{"error", sealing.what()}};
    } catch (...) {
    }
    if (status == 500 && capture) {
      if (auto eventId = co_await capture(failure)) body["eventId"] = *eventId;
    }
    Response answer = Response::json(status, body);
    Response withCors = addCorsHeaders(std::move(answer));
    withCors.setHeader("Content-Type", "application/json");
    co_return withCors;
  };
  return createMiddleware(std::move(hooks));
}

}  // namespace kalvex::server
