#include <utility>

#include "database/write_lock.h"

#include <sqlite3.h>

#include <algorithm>

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <spdlog/spdlog.h>

#include "database/store_closed_error.h"

namespace kalvex::database {

namespace {

std::string secondsText(std::chrono::milliseconds waited) {
  const auto tenths = (waited.count() + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string busyText(std::chrono::milliseconds waited) {
  return "The store is locked by another program; nothing was written (waited " + secondsText(waited) + " s)";
}

}  // namespace

// The answer says what happened without the SQLite result code that the log keeps.
StoreBusyError::StoreBusyError(std::chrono::milliseconds waited)
    : SqliteError(SQLITE_BUSY, busyText(waited)), AnsweredFailure(503, busyText(waited)) {}

struct WriteLock::Waiter {
  explicit Waiter(boost::asio::io_context& loop) : timer(loop) {}
  boost::asio::steady_timer timer;
};

bool WriteLock::tryBegin(Connection& connection, std::optional<Transaction>& level) {
  // Asked without SQLite's busy wait: a refusal is waited out here, off the loop's clock.
  return connection.withoutWaiting([&] { level.emplace(connection); });
}

boost::asio::awaitable<void> WriteLock::take(Connection& connection, std::optional<Transaction>& level) {
  if (line_->empty() && tryBegin(connection, level)) co_return;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limits_.wait;
  Waiter self(loop_);
  // Leaving the line: one that got the lock leaves the waking to released(); one that gives up
  // (or whose request is dropped) hands the polling on at once.
  struct Place {
    std::shared_ptr<Line> line;
    Line::iterator at;
    bool holds = false;
    ~Place() {
      const bool first = line->begin() == at;
      line->erase(at);
      if (first && !holds) wakeFirst(*line);
    }
  } place{line_, line_->insert(line_->end(), &self)};
  const std::shared_ptr<bool> ended = ended_;
  for (;;) {
    if (*ended) throw StoreClosedError();
    const bool first = line_->front() == &self;
    if (first && tryBegin(connection, level)) {
      place.holds = true;
      co_return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
      spdlog::warn("A write gave up after waiting {} s for another program's lock on the store; nothing of it was written",
                   secondsText(waited));
      throw StoreBusyError(waited);
    }
    self.timer.expires_at(first ? std::min(now + limits_.poll, deadline) : deadline);
    boost::system::error_code woken;
    co_await self.timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, woken));
  }
}

void WriteLock::released() { wakeFirst(*line_); }

void WriteLock::end() {
  *ended_ = true;
  for (Waiter* waiter : *line_) waiter->timer.cancel();
}

void WriteLock::wakeFirst(Line& line) {
  if (!line.empty()) line.front()->timer.cancel();
}

}  // namespace kalvex::database
