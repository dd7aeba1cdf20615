// Websocket routes: a GET route whose handler takes the connection over.
//
// A request without an upgrade is answered 404 "Only WebSocket connections are supported."
// (HTML), which the cascade passes on. An upgrade is accepted, handed to `onOpen`, and the
// pipeline sees a HijackSignal.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/http/result.h"

namespace kalvex::server {

class WebSocket : public std::enable_shared_from_this<WebSocket> {
 public:
  explicit WebSocket(beast::tcp_stream stream);

  // Queues a text message; messages go out in order. Ignored once closed.
  void send(std::string text);
  // Closes the socket (normal closure); queued messages are dropped.
  void close();
  bool isOpen() const { return open_; }
  // Open with nothing queued or being written.
  bool idle() const { return open_ && !writing_ && queue_.empty(); }
  // Called each time everything queued has been written.
  void onIdle(std::function<void()> callback) { onIdle_ = std::move(callback); }
  // A message the peer has not taken within `limit` ends the connection at once (a peer that
  // stops reading would otherwise hold the message, and anything queued after it, for ever).
  void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
  // Drops the connection without a closing handshake.
  void abort();
  asio::any_io_executor executor() { return ws_.get_executor(); }
  // Called once when the socket closes, from either side.
  void onClose(std::function<void()> callback) { onClose_ = std::move(callback); }

  Task<void> accept(const Request::Message& upgrade);
  // Reads (and drops) incoming messages until the socket closes, so that control frames are
  // answered; started by the websocket route.
  Task<void> run();

 private:
  Task<void> writeQueued();
  void closed();

  beast::websocket::stream<beast::tcp_stream> ws_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool open_ = false;
  std::function<void()> onClose_;
  std::function<void()> onIdle_;
  std::optional<std::chrono::milliseconds> stallLimit_;
};

// The handler of a websocket route.
ResultHandler webSocketHandler(std::function<void(std::shared_ptr<WebSocket>)> onOpen);

}  // namespace kalvex::server
