/*
 * Folds handlers into one that tries them in order, passing on 404 and 405 answers and skipping
 * steps whose test passes.
 */
#include "server/http/cascade.h"

#include <memory>
#include <stdexcept>

#include "server/http/router.h"

namespace kalvex::server {

Handler cascade(std::vector<CascadeStep> steps) {
  if (steps.empty()) {
    throw std::invalid_argument("Can't get a handler for a cascade with no inner handlers.");
  }
  // Shared, so each copy of the handler uses one list.
  auto list = std::make_shared<const std::vector<CascadeStep>>(std::move(steps));
  return [list](Request& request) -> Task<Response> {
    // Only the steps that may answer run: each other one would cost a coroutine and a 404.
    const CascadeStep* last = nullptr;
    Response answer;
    for (const auto& step : *list) {
      if (step.passes && step.passes(request)) continue;
      last = &step;
      answer = co_await step.handler(request);
      if (answer.status() != 404 && answer.status() != 405) co_return answer;
    }
    // When the last step was skipped, the held answer is an earlier step's, or empty when none
    // ran: with steps A, B and B skipped, A's 405 becomes Router::notFound().
    if (last != &list->back()) answer = Router::notFound();
    co_return answer;
  };
}

Handler cascade(std::vector<Handler> handlers) {
  std::vector<CascadeStep> steps;
  steps.reserve(handlers.size());
  for (auto& h : handlers) steps.push_back(CascadeStep{std::move(h), nullptr});
  return cascade(std::move(steps));
}

}  // namespace kalvex::server
