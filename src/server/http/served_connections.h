// The connections a listener is serving, for its stop: a connection between requests is closed
// at once (once answered, a request that had come whole just then), one in the middle of a
// request may finish it (its answer then says it closes) until a grace time has passed, and
// whatever is left then is closed. Only on the listener's loop.
#pragma once

#include <chrono>
#include <memory>
#include <unordered_set>

#include "server/http/asio.h"
#include "server/http/connection.h"

namespace kalvex::server {

class ServedConnections {
 public:
  // Counts `conn` as served while it lives; a request sets `conn.inRequest` while it runs.
  class Entry {
   public:
    Entry(std::shared_ptr<ServedConnections> set, Connection& conn) : set_(std::move(set)), conn_(conn) {
      set_->open_.insert(&conn_);
    }
    ~Entry() { set_->open_.erase(&conn_); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    std::shared_ptr<ServedConnections> set_;
    Connection& conn_;
  };

  bool stopping() const { return stopping_; }

  // Closes the connections between requests now and the others once their request is answered,
  // or when `grace` has passed; returns when none is left.
  Task<void> stop(std::chrono::milliseconds grace);

 private:
  void closeIdle(bool all);

  std::unordered_set<Connection*> open_;
  bool stopping_ = false;
};

}  // namespace kalvex::server
