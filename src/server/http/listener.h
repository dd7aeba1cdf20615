// The HTTP/1.1 listener: accepts connections on one address and port and serves each request
// with one handler, keeping connections alive between requests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/http/handler.h"

namespace kalvex::server {

class Listener {
 public:
  // Largest request body accepted (image uploads are the biggest bodies).
  static constexpr uint64_t kMaxBodyBytes = 512ull * 1024 * 1024;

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
