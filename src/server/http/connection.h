// One accepted TCP connection of the listener. A websocket route takes its stream over.
#pragma once

#include <memory>

#include "server/http/asio.h"

namespace kalvex::server {

class ServedConnections;

class Connection {
 public:
  explicit Connection(tcp::socket socket) : stream_(std::move(socket)) {}

  beast::tcp_stream& stream() { return stream_; }
  beast::flat_buffer& buffer() { return buffer_; }

  // Hands the stream to its new owner; the listener stops serving this connection.
  beast::tcp_stream release() {
    hijacked_ = true;
    return std::move(stream_);
  }
  bool hijacked() const { return hijacked_; }

  // From a request's whole head to its answer written: a stop lets it finish.
  bool inRequest = false;
  // The listener's connections, while this one is served: what takes it over is kept there for
  // the stop.
  std::weak_ptr<ServedConnections> served;

 private:
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  bool hijacked_ = false;
};

}  // namespace kalvex::server
