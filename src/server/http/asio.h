// Boost.Asio (common/loop/asio.h, with its notes on GCC 12's coroutines) and Beast for the HTTP
// transport.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "common/loop/asio.h"

namespace kalvex::server {

namespace beast = boost::beast;
namespace http = boost::beast::http;

}  // namespace kalvex::server
