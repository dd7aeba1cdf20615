#include "server/http/cascade.h"

#include <memory>
#include <stdexcept>

namespace kalvex::server {

Handler cascade(std::vector<Handler> handlers) {
  if (handlers.empty()) {
    throw std::invalid_argument("Can't get a handler for a cascade with no inner handlers.");
  }
  auto list = std::make_shared<const std::vector<Handler>>(std::move(handlers));
  return [list](Request& request) -> Task<Response> {
    Response answer;
    for (const auto& h : *list) {
      answer = co_await h(request);
      if (answer.status() != 404 && answer.status() != 405) break;
    }
    co_return answer;
  };
}

}  // namespace kalvex::server
