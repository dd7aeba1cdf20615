/*
 * Turns a MiddlewareHooks set into a Middleware whose handlers run the hooks around their inner
 * handler; one shared copy of the hooks serves every handler that middleware builds.
 */
#include "server/http/middleware.h"

#include <memory>

namespace kalvex::server {

namespace {

Task<Response> runHooks(std::shared_ptr<const MiddlewareHooks> hooks, const Handler& inner,
                        Request& request) {
  if (hooks->onRequest) {
    if (auto early = hooks->onRequest(request)) co_return std::move(*early);
  }
  std::exception_ptr failure;
  try {
    Response answer = co_await inner(request);
    co_return hooks->onAnswer ? hooks->onAnswer(std::move(answer)) : std::move(answer);
  } catch (const HijackSignal&) {
    throw;
  } catch (...) {
    if (!hooks->onError) throw;
    // A coroutine cannot co_await inside a catch handler, so the failure is carried out as an
    // exception_ptr and onError is awaited after the block.
    failure = std::current_exception();
  }
  Response answer = co_await hooks->onError(failure, request);
  co_return answer;
}

}  // namespace

Middleware createMiddleware(MiddlewareHooks hooks) {
  auto shared = std::make_shared<const MiddlewareHooks>(std::move(hooks));
  return [shared](Handler inner) -> Handler {
    return [shared, inner = std::move(inner)](Request& request) {
      return runHooks(shared, inner, request);
    };
  };
}

Handler applyMiddlewares(const std::vector<Middleware>& middlewares, Handler inner) {
  // Walking backward makes the first middleware wrap last, so it runs outermost.
  for (auto it = middlewares.rbegin(); it != middlewares.rend(); ++it) inner = (*it)(std::move(inner));
  return inner;
}

}  // namespace kalvex::server
