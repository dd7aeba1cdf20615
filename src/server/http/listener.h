// The HTTP/1.1 listener: accepts connections on one address and port and serves each request
// with one handler, keeping connections alive between requests.
//
// A request it cannot take is answered with a short text and the connection closed: 400 when
// malformed, 413 past the body cap of InputLimits (as soon as the cap is passed, chunked or not),
// 414 for a target past 8 KiB, 431 for more than 100 header fields or a head past 64 KiB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/http/handler.h"

namespace kalvex::server {

class Listener {
 public:
  // Binds and listens at once; a bind failure raises boost::system::system_error.
  Listener(asio::any_io_executor executor, const std::string& address, uint16_t port, Handler handler);

  // Starts accepting on the executor's loop; serves until the process ends.
  void start();
  uint16_t port() const { return port_; }

 private:
  tcp::acceptor acceptor_;
  std::shared_ptr<const Handler> handler_;
  uint16_t port_;
};

}  // namespace kalvex::server
