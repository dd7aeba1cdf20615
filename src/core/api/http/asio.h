// Boost.Asio for the outgoing HTTP side. Boost 1.74 needs <utility> before <boost/asio.hpp>.
#pragma once

#include <utility>

#include <boost/asio.hpp>

namespace kalvex::core {

template <class T>
using Task = boost::asio::awaitable<T>;

}  // namespace kalvex::core
