// Taking the store's write lock without stopping the service loop.
//
//   std::optional<Transaction> level;
//   co_await lock.take(connection, level);   // level now holds the outermost transaction
//   ... writes, within this loop turn ...
//   level->commit();
//   lock.released();                          // (Database::write does all of this)
//
// Another program (a backup tool, a sync client, an sqlite3 session) may hold SQLite's write lock
// for seconds. SQLite's own busy wait would stop the loop for that long, and with it every
// request. Here a refused BEGIN IMMEDIATE is retried after an asynchronous wait, so only the
// writers wait; reads go on (write-ahead log). Writers are served first come, first served, and
// only the first of them polls, so many waiting writers cost the loop no more than one.
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/answered_failure.h"
#include "database/connection.h"
#include "database/sqlite_error.h"
#include "database/transaction.h"

namespace boost::asio {
class io_context;
}

namespace kalvex::database {

// A write that waited its whole limit for another program's lock; nothing of it was written.
// Answered 503: the caller may try again.
class StoreBusyError : public SqliteError, public AnsweredFailure {
 public:
  explicit StoreBusyError(std::chrono::milliseconds waited);
};

class WriteLock {
 public:
  struct Limits {
    // How long a write waits for another program's lock before it fails.
    std::chrono::milliseconds wait{5000};
    // How often the first waiting writer tries again.
    std::chrono::milliseconds poll{10};
  };

  WriteLock(boost::asio::io_context& loop, Limits limits) : loop_(loop), limits_(limits) {}
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // Resumes with `level` holding a new outermost transaction on `connection` (which has none):
  // the write lock is this process's until it ends. Raises StoreBusyError past the wait limit,
  // StoreClosedError once end() was called. The caller must call released() once that
  // transaction has ended.
  boost::asio::awaitable<void> take(Connection& connection, std::optional<Transaction>& level);
  // The holder's transaction has ended: the first waiting writer tries at once.
  void released();
  // The store is closing (the stop): every waiting writer gives up now, before its connection
  // closes, and nothing of it is written.
  void end();
  size_t waiting() const { return line_->size(); }

 private:
  struct Waiter;
  using Line = std::list<Waiter*>;
  static bool tryBegin(Connection& connection, std::optional<Transaction>& level);
  static void wakeFirst(Line& line);

  boost::asio::io_context& loop_;
  Limits limits_;
  // Shared with the waiters: a waiting write whose frame outlives the store (the loop destroyed
  // after it) still leaves the line safely.
  std::shared_ptr<Line> line_ = std::make_shared<Line>();
  std::shared_ptr<bool> ended_ = std::make_shared<bool>(false);
};

}  // namespace kalvex::database
