// Handlers and middlewares of the request pipeline.
#pragma once

#include <functional>
#include <stdexcept>

#include "server/http/asio.h"
#include "server/http/request.h"
#include "server/http/response.h"

namespace kalvex::server {

// From a request to its answer.
using Handler = std::function<Task<Response>(Request&)>;

// From an inner handler to the handler that wraps it.
using Middleware = std::function<Handler(Handler)>;

// Raised by a handler that has taken the connection over (a websocket upgrade). Every
// middleware lets it pass untouched, and the connection is not answered afterwards.
class HijackSignal : public std::exception {
 public:
  const char* what() const noexcept override { return "connection hijacked"; }
};

}  // namespace kalvex::server
