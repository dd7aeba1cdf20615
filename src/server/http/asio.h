// The one place that pulls in Boost.Asio and Beast for the service.
//
// Boost 1.74 needs <utility> before <boost/asio.hpp> under GCC 12 with C++20 coroutines.
#pragma once

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace kalvex::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

template <class T>
using Task = boost::asio::awaitable<T>;

}  // namespace kalvex::server
