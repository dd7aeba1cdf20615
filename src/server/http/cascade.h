// A chain of handlers where 404 and 405 answers pass the request on to the next one.
#pragma once

#include <vector>

#include "server/http/handler.h"

namespace kalvex::server {

// The first answer with another status wins; when all answer 404 or 405, the last answer is
// returned. A failure ends the chain. An empty list fails with "Can't get a handler for a
// cascade with no inner handlers.".
Handler cascade(std::vector<Handler> handlers);

}  // namespace kalvex::server
