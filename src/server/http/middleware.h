// Middlewares built from up to three hooks around the inner handler.
//
// - onRequest runs first; an answer it returns is sent at once (inner handler and the other
//   hooks skipped).
// - onAnswer replaces the inner handler's answer.
// - onError turns a failure of the inner handler into an answer; without it, failures pass
//   outward. A HijackSignal always passes untouched.
#pragma once

#include <exception>
#include <functional>
#include <optional>

#include "server/http/handler.h"

namespace kalvex::server {

struct MiddlewareHooks {
  std::function<std::optional<Response>(Request&)> onRequest;
  std::function<Response(Response)> onAnswer;
  std::function<Task<Response>(std::exception_ptr, Request&)> onError;
};

Middleware createMiddleware(MiddlewareHooks hooks);

// Wraps `inner` in `middlewares`, the first one outermost.
Handler applyMiddlewares(const std::vector<Middleware>& middlewares, Handler inner);

}  // namespace kalvex::server
