// A chain of handlers where 404 and 405 answers pass the request on to the next one.
#pragma once

#include <functional>
#include <vector>

#include "server/http/handler.h"

namespace kalvex::server {

// One handler of a cascade. `passes`, when given, tells without running the handler that it
// would answer the request with Router::notFound(): the request goes on at once.
struct CascadeStep {
  Handler handler;
  std::function<bool(const Request&)> passes;
};

// The first answer with another status wins; when all answer 404 or 405, the last answer is
// returned. A failure ends the chain. An empty list fails with "Can't get a handler for a
// cascade with no inner handlers.".
Handler cascade(std::vector<CascadeStep> steps);
Handler cascade(std::vector<Handler> handlers);

}  // namespace kalvex::server
