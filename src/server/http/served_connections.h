// The connections a listener is serving, for its stop: a connection between requests is closed
// at once (once answered, a request that had come whole just then), one in the middle of a
// request may finish it (its answer then says it closes) until a grace time has passed, and
// whatever is left then is closed. A websocket that took a connection over is told at once that
// the service goes away (a close frame, 1001), and ended with the others once the grace has
// passed if its peer has not answered by then. Only on the listener's loop.
#pragma once

#include <chrono>
#include <memory>
#include <unordered_set>
#include <vector>

#include "server/http/asio.h"
#include "server/http/connection.h"

namespace kalvex::server {

class WebSocket;

class ServedConnections {
 public:
  // Counts `conn` as served while it lives; a request sets `conn.inRequest` while it runs.
  class Entry {
   public:
    Entry(std::shared_ptr<ServedConnections> set, Connection& conn) : set_(std::move(set)), conn_(conn) {
      set_->open_.insert(&conn_);
      conn_.served = set_;
    }
    ~Entry() { set_->open_.erase(&conn_); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    std::shared_ptr<ServedConnections> set_;
    Connection& conn_;
  };

  bool stopping() const { return stopping_; }

  // Keeps `socket`, which took over one of the connections, for the stop (closed at once when
  // the stop has begun).
  void keep(const std::shared_ptr<WebSocket>& socket);

  // Closes the connections between requests now, the websockets with a close frame, and the
  // others once their request is answered, or when `grace` has passed; returns when none is left.
  Task<void> stop(std::chrono::milliseconds grace);

 private:
  void closeIdle(bool all);
  // The kept websockets still open (the others are let go of).
  std::vector<std::shared_ptr<WebSocket>> openWebSockets();

  std::unordered_set<Connection*> open_;
  std::vector<std::weak_ptr<WebSocket>> webSockets_;
  bool stopping_ = false;
};

}  // namespace kalvex::server
