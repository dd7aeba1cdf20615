#include "server/http/websocket.h"

#include "server/http/connection.h"
#include "server/http/freed_memory.h"

namespace kalvex::server {

WebSocket::WebSocket(beast::tcp_stream stream) : ws_(std::move(stream)) {}

Task<void> WebSocket::accept(const Request::Message& upgrade) {
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(beast::websocket::stream_base::timeout::suggested(beast::role_type::server));
  // Messages are compressed only for a client that offers permessage-deflate in its upgrade;
  // any other client is sent the same frames as without it. The streams' JSON repeats its keys
  // and identifiers, so the fastest level already shrinks it many times; a higher level would
  // cost the loop more than it saves on the wire.
  beast::websocket::permessage_deflate deflate;
  deflate.server_enable = true;
  deflate.compLevel = 1;
  deflate.memLevel = 8;
  ws_.set_option(deflate);
  // A collection of many megabytes goes in frames of 64 KiB rather than 4 KiB: a sixteenth of
  // the writes and of the loop turns between them.
  ws_.write_buffer_bytes(64 * 1024);
  co_await ws_.async_accept(upgrade, asio::use_awaitable);
  open_ = true;
}

void WebSocket::send(std::string text) {
  if (!open_) return;
  queue_.push_back(std::move(text));
  if (!writing_) {
    writing_ = true;
    asio::co_spawn(ws_.get_executor(), [self = shared_from_this()] { return self->writeQueued(); },
                   asio::detached);
  }
}

Task<void> WebSocket::writeQueued() {
  auto self = shared_from_this();
  beast::error_code ec;
  while (open_ && !queue_.empty()) {
    std::string text = std::move(queue_.front());
    queue_.pop_front();
    ws_.text(true);
    std::optional<asio::steady_timer> guard;
    if (stallLimit_) {
      guard.emplace(ws_.get_executor(), *stallLimit_);
      guard->async_wait([weak = weak_from_this()](beast::error_code waited) {
        if (waited) return;
        if (auto socket = weak.lock()) socket->abort();
      });
    }
    co_await ws_.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
    if (guard) guard->cancel();
    const size_t sent = text.size();
    text = {};
    releaseFreedMemoryLater(ws_.get_executor(), sent);
    if (ec) {
      closed();
      break;
    }
  }
  writing_ = false;
  if (open_ && queue_.empty() && onIdle_) onIdle_();
}

void WebSocket::abort() {
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).socket().close(ignored);
  closed();
}

void WebSocket::close() {
  if (!open_) return;
  queue_.clear();
  asio::co_spawn(
      ws_.get_executor(),
      [self = shared_from_this()]() -> Task<void> {
        beast::error_code ec;
        co_await self->ws_.async_close(beast::websocket::close_code::normal,
                                       asio::redirect_error(asio::use_awaitable, ec));
        self->closed();
      },
      asio::detached);
}

Task<void> WebSocket::run() {
  auto self = shared_from_this();
  beast::flat_buffer buffer;
  beast::error_code ec;
  while (open_) {
    co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    buffer.consume(buffer.size());
  }
  closed();
}

void WebSocket::closed() {
  if (!open_) return;
  open_ = false;
  queue_.clear();
  onIdle_ = nullptr;
  if (auto cb = std::exchange(onClose_, nullptr)) cb();
}

ResultHandler webSocketHandler(std::function<void(std::shared_ptr<WebSocket>)> onOpen) {
  return [onOpen = std::move(onOpen)](Request& request) -> Task<Result> {
    if (!request.isWebSocketUpgrade() || !request.connection()) {
      co_return Response::text(404, "Only WebSocket connections are supported.", "text/html");
    }
    auto socket = std::make_shared<WebSocket>(request.connection()->release());
    bool accepted = true;
    try {
      co_await socket->accept(request.message());
    } catch (const boost::system::system_error&) {
      accepted = false;  // the peer went away during the handshake
    }
    if (accepted) {
      asio::co_spawn(socket->executor(), socket->run(), asio::detached);
      onOpen(socket);
    }
    throw HijackSignal();
  };
}

}  // namespace kalvex::server
