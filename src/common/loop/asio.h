// The one place that pulls in Boost.Asio for the service: what the loop primitives need of it,
// here beside them; the HTTP transport adds Beast (server/http/asio.h).
//
// Boost 1.74 needs <utility> before <boost/asio.hpp> under GCC 12 with C++20 coroutines.
//
// GCC 12 miscompiles two coroutine shapes (double destruction, seen under valgrind):
// "co_return co_await f();" with a class-type result, and closures with captures built inside
// a coroutine body and handed on (to std::thread, async_initiate, subscribe). Await into a local
// and co_return that; build such closures in a plain helper function.
#pragma once

#include <utility>

#include <boost/asio.hpp>

namespace kalvex::server {

namespace asio = boost::asio;
using tcp = boost::asio::ip::tcp;

template <class T>
using Task = boost::asio::awaitable<T>;

}  // namespace kalvex::server
