#include "server/http/served_connections.h"

#include <vector>

namespace kalvex::server {

namespace {
// How often the stop looks whether the requests in flight have been answered.
constexpr std::chrono::milliseconds kLook{10};
}  // namespace

void ServedConnections::closeIdle(bool all) {
  // Closing ends the connection's coroutine in a later turn, which leaves the set then.
  std::vector<Connection*> closing;
  for (Connection* conn : open_) {
    if (all || !conn->inRequest) closing.push_back(conn);
  }
  for (Connection* conn : closing) conn->stream().close();
}

Task<void> ServedConnections::stop(std::chrono::milliseconds grace) {
  stopping_ = true;
  auto executor = co_await asio::this_coro::executor;
  const auto end = std::chrono::steady_clock::now() + grace;
  asio::steady_timer look(executor);
  while (!open_.empty()) {
    const bool late = std::chrono::steady_clock::now() >= end;
    closeIdle(late);
    look.expires_after(kLook);
    beast::error_code ec;
    co_await look.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (late && !open_.empty()) co_return;  // closed; their coroutines end in turns of their own
  }
}

}  // namespace kalvex::server
