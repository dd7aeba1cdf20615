#include "server/http/served_connections.h"

#include <algorithm>
#include <vector>

#include "server/http/websocket.h"

namespace kalvex::server {

namespace {
// How often the stop looks whether the requests in flight have been answered.
constexpr std::chrono::milliseconds kLook{10};
}  // namespace

void ServedConnections::closeIdle(bool all) {
  // Either ends the connection's coroutine in a later turn, which leaves the set then.
  std::vector<Connection*> ending;
  for (Connection* conn : open_) {
    if (all || !conn->inRequest) ending.push_back(conn);
  }
  for (Connection* conn : ending) {
    if (all) {
      conn->stream().close();
      continue;
    }
    // Between requests it stops waiting for the next one, but is not closed here: a request read
    // whole in an earlier turn, whose coroutine has not run since, goes on to be handled (stored,
    // perhaps) and must still be answered on it. The coroutine closes it after that answer, or
    // at once when its wait ends with no request.
    conn->stream().cancel();
  }
}

void ServedConnections::keep(const std::shared_ptr<WebSocket>& socket) {
  std::erase_if(webSockets_, [](const std::weak_ptr<WebSocket>& kept) {
    const auto live = kept.lock();
    return !live || !live->isOpen();
  });
  webSockets_.push_back(socket);
  if (stopping_) socket->close(WebSocket::kGoingAway);
}

std::vector<std::shared_ptr<WebSocket>> ServedConnections::openWebSockets() {
  std::vector<std::shared_ptr<WebSocket>> open;
  for (const auto& kept : webSockets_) {
    if (auto socket = kept.lock(); socket && socket->isOpen()) open.push_back(std::move(socket));
  }
  webSockets_.assign(open.begin(), open.end());
  return open;
}

Task<void> ServedConnections::stop(std::chrono::milliseconds grace) {
  stopping_ = true;
  // A stream client hears at once that the service goes away: the close goes out now, or between
  // two frames of a message being written, and the connection ends once the client answers it.
  for (const auto& socket : openWebSockets()) socket->close(WebSocket::kGoingAway);
  auto executor = co_await asio::this_coro::executor;
  const auto end = std::chrono::steady_clock::now() + grace;
  asio::steady_timer look(executor);
  while (!open_.empty() || !openWebSockets().empty()) {
    const bool late = std::chrono::steady_clock::now() >= end;
    closeIdle(late);
    // A client that has not answered the close (or not read up to it) by now is not waited for.
    if (late) {
      for (const auto& socket : openWebSockets()) socket->abort();
    }
    look.expires_after(kLook);
    beast::error_code ec;
    co_await look.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (late && !open_.empty()) co_return;  // closed; their coroutines end in turns of their own
  }
}

}  // namespace kalvex::server
