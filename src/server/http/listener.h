// The HTTP/1.1 listener: accepts connections on one address and port and serves each request
// with one handler, keeping connections alive between requests.
//
// A request it cannot take is answered with a short text and the connection closed: 400 when
// malformed, 413 past the body cap of InputLimits (as soon as the cap is passed, chunked or not),
// 414 for a target past 8 KiB, 431 for more than 100 header fields or a head past 64 KiB.
// Connections have the time limits of InputLimits: a head that has not come whole within
// requestHeaderSeconds, an idle keep-alive connection past keepAliveSeconds and a body that
// brings nothing for bodyStallSeconds are closed without an answer; a websocket route's stream
// is the route's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/http/handler.h"

namespace kalvex::server {

class ServedConnections;

class Listener {
 public:
  // Binds and listens at once; a bind failure raises boost::system::system_error.
  Listener(asio::any_io_executor executor, const std::string& address, uint16_t port, Handler handler);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Starts accepting on the executor's loop; serves until stopped.
  void start();
  // Stops accepting and ends the connections: those between requests at once, those in the
  // middle of one once it is answered or `grace` has passed. On the executor's loop.
  Task<void> stop(std::chrono::milliseconds grace);
  uint16_t port() const { return port_; }

  struct Accepting;

 private:
  void stopAccepting();

  std::shared_ptr<Accepting> accepting_;
  std::shared_ptr<const Handler> handler_;
  std::shared_ptr<ServedConnections> served_;
  uint16_t port_;
};

}  // namespace kalvex::server
