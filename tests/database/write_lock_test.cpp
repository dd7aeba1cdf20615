// Writes against another connection that holds the store's write lock, as a backup tool or an
// sqlite3 session would: the loop keeps serving while writers wait, they are served in the order
// they came once the lock is free, and one that waits past its limit fails with nothing written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/write_lock.h"
#include "test_store.h"

namespace kalvex::database {
namespace {

using namespace std::chrono_literals;
using testing::TestStore;
using Clock = std::chrono::steady_clock;

class WriteLockTest : public ::testing::Test {
 protected:
  ~WriteLockTest() override {
    if (outside_) sqlite3_close(outside_);
  }
  Database& open(std::chrono::milliseconds wait) {
    auto options = store_.options();
    options.writeLock.wait = wait;
    Database& db = store_.make(options);
    db.open();
    db.connection().execute("CREATE TABLE probe (n INTEGER NOT NULL);");
    sqlite3_open(store_.storeFile().c_str(), &outside_);
    return db;
  }
  void outside(const char* sql) { ASSERT_EQ(sqlite3_exec(outside_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Runs `action` on the loop after `delay`: it can only happen while the loop is free to run
  // timers.
  void after(std::chrono::milliseconds delay, std::function<void()> action) {
    auto& timer = timers_.emplace_back(store_.loop, delay);
    timer.async_wait([action = std::move(action)](boost::system::error_code) { action(); });
  }
  // Releases the outside lock from the loop after `delay`.
  void releaseAfter(std::chrono::milliseconds delay) {
    after(delay, [this] { outside("COMMIT;"); });
  }
  // Spawns a write of `n`; its outcome lands in `outcomes` ("ok" or the error's text), the time it
  // ended in `endedAt[n]`.
  void spawnWrite(Database& db, int n) {
    boost::asio::co_spawn(
        store_.loop,
        [&db, n, this]() -> boost::asio::awaitable<void> {
          std::string outcome = "ok";
          try {
            co_await db.write([&] { db.connection().execute("INSERT INTO probe (n) VALUES (?);", {int64_t{n}}); });
          } catch (const StoreBusyError& e) {
            outcome = e.what();
          }
          outcomes.push_back(outcome);
          endedAt[n] = Clock::now();
        },
        boost::asio::detached);
  }
  std::vector<int64_t> rowsInFile() {
    sqlite3* reader = nullptr;
    sqlite3_open(store_.storeFile().c_str(), &reader);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(reader, "SELECT n FROM probe ORDER BY rowid;", -1, &s, nullptr);
    std::vector<int64_t> rows;
    while (sqlite3_step(s) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(reader);
    return rows;
  }

  TestStore store_;
  sqlite3* outside_ = nullptr;
  std::list<boost::asio::steady_timer> timers_;
  std::vector<std::string> outcomes;
  std::map<int, Clock::time_point> endedAt;
};

TEST_F(WriteLockTest, WritersWaitWhileTheLoopServesAndAreServedInTheOrderTheyCame) {
  // A limit far beyond the hold: if the wait stopped the loop, the release could never run and
  // every write would fail at the limit instead.
  Database& db = open(60s);
  outside("BEGIN IMMEDIATE;");
  for (int n = 1; n <= 3; ++n) spawnWrite(db, n);
  releaseAfter(300ms);
  store_.drain();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok", "ok"}));
  EXPECT_EQ(rowsInFile(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(db.connection().depth(), 0);
}

// Only the first waiter polls, so how soon the line moves once the outside lock goes rests on it:
// all complete within moments, in the order they came, far within their limit. One that comes
// just as the lock goes joins the end of the line instead of slipping ahead of it.
TEST_F(WriteLockTest, OnceTheOutsideLockGoesTheWaitersCompleteSoonInTheOrderTheyCame) {
  Database& db = open(5s);
  outside("BEGIN IMMEDIATE;");
  for (int n = 1; n <= 3; ++n) spawnWrite(db, n);
  Clock::time_point releasedAt;
  after(500ms, [&] {
    outside("COMMIT;");
    releasedAt = Clock::now();
    spawnWrite(db, 4);
  });
  store_.drain();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok", "ok", "ok"}));
  EXPECT_EQ(rowsInFile(), (std::vector<int64_t>{1, 2, 3, 4}));
  for (const auto& [n, at] : endedAt) EXPECT_LT(at - releasedAt, 1s) << "write " << n;
}

// A writer that gives up hands the polling on: the next one completes soon after the outside
// lock goes, not when its own limit ends.
TEST_F(WriteLockTest, AWriterThatGivesUpHandsThePollingOnToTheNext) {
  Database& db = open(1000ms);
  outside("BEGIN IMMEDIATE;");
  spawnWrite(db, 1);                           // gives up at 1.0 s
  after(900ms, [&] { spawnWrite(db, 2); });    // its own limit ends at 1.9 s
  Clock::time_point releasedAt;
  after(1100ms, [&] {
    outside("COMMIT;");
    releasedAt = Clock::now();
  });
  store_.drain();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_NE(outcomes[0].find("locked by another program"), std::string::npos) << outcomes[0];
  EXPECT_EQ(outcomes[1], "ok");
  EXPECT_EQ(rowsInFile(), std::vector<int64_t>{2});
  EXPECT_LT(endedAt[2] - releasedAt, 500ms);
}

// A write that reads first, then writes what it read: the lock is taken when the transaction
// starts, so an outside commit cannot slip in between (it finds the store busy) and what was read
// still holds when the write lands.
TEST_F(WriteLockTest, AReadThenWriteHoldsTheLockFromItsStart) {
  Database& db = open(60s);
  outside("INSERT INTO probe (n) VALUES (1);");
  sqlite3_busy_timeout(outside_, 0);
  int outsideResult = -1;
  std::string outcome;
  boost::asio::co_spawn(
      store_.loop,
      [&]() -> boost::asio::awaitable<void> {
        try {
          co_await db.write([&] {
            const auto rows = db.connection().select("SELECT COUNT(*) AS c FROM probe;");
            const int64_t read = std::get<int64_t>(rows.at(0)["c"]);
            outsideResult = sqlite3_exec(outside_, "INSERT INTO probe (n) VALUES (2);", nullptr, nullptr, nullptr);
            db.connection().execute("INSERT INTO probe (n) VALUES (?);", {read + 10});
          });
          outcome = "ok";
        } catch (const std::exception& e) {
          outcome = e.what();
        }
      },
      boost::asio::detached);
  store_.drain();
  EXPECT_EQ(outcome, "ok");
  EXPECT_EQ(outsideResult, SQLITE_BUSY);
  EXPECT_EQ(rowsInFile(), (std::vector<int64_t>{1, 11}));
}

TEST_F(WriteLockTest, AWritePastItsLimitFailsWithNothingWrittenAndTheNextOneSucceeds) {
  Database& db = open(200ms);
  outside("BEGIN IMMEDIATE;");
  spawnWrite(db, 1);
  spawnWrite(db, 2);
  store_.drain();
  ASSERT_EQ(outcomes.size(), 2u);
  for (const auto& outcome : outcomes) EXPECT_NE(outcome.find("locked by another program"), std::string::npos) << outcome;
  EXPECT_EQ(db.connection().depth(), 0);
  EXPECT_FALSE(db.connection().inTransaction());

  // A statement outside `write` does not sit in SQLite's busy wait either: it fails at once.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(db.connection().execute("INSERT INTO probe (n) VALUES (9);"), SqliteError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  outside("COMMIT;");
  outcomes.clear();
  spawnWrite(db, 3);
  store_.drain();
  EXPECT_EQ(outcomes, std::vector<std::string>{"ok"});
  EXPECT_EQ(rowsInFile(), std::vector<int64_t>{3});
}

// Only another program's lock is waited for: a store that refuses the write for another reason
// (here, one that only answers reads) fails it at once with its own error, not after the wait as
// "locked by another program", and the next write goes in once it takes writes again.
TEST_F(WriteLockTest, AWriteTheStoreRefusesForAnotherReasonFailsAtOnceWithItsOwnError) {
  Database& db = open(2s);
  db.connection().execute("PRAGMA query_only=1;");
  std::string outcome;
  const auto start = Clock::now();
  Clock::time_point ended;
  boost::asio::co_spawn(
      store_.loop,
      [&]() -> boost::asio::awaitable<void> {
        try {
          co_await db.write([&] { db.connection().execute("INSERT INTO probe (n) VALUES (1);"); });
          outcome = "ok";
        } catch (const StoreBusyError& e) {
          outcome = std::string("busy: ") + e.what();
        } catch (const SqliteError& e) {
          outcome = e.what();
        }
        ended = Clock::now();
      },
      boost::asio::detached);
  store_.drain();
  EXPECT_NE(outcome.find("readonly"), std::string::npos) << outcome;
  EXPECT_LT(ended - start, 1s);
  EXPECT_EQ(db.connection().depth(), 0);

  db.connection().execute("PRAGMA query_only=0;");
  spawnWrite(db, 2);
  store_.drain();
  EXPECT_EQ(outcomes, std::vector<std::string>{"ok"});
  EXPECT_EQ(rowsInFile(), std::vector<int64_t>{2});
}

TEST_F(WriteLockTest, AFailedWriteRollsBackAndLetsTheNextWriterIn) {
  Database& db = open(60s);
  boost::asio::co_spawn(
      store_.loop,
      [&db, this]() -> boost::asio::awaitable<void> {
        try {
          co_await db.write([&] {
            db.connection().execute("INSERT INTO probe (n) VALUES (1);");
            throw std::runtime_error("refused halfway");
          });
        } catch (const std::runtime_error& e) {
          outcomes.push_back(e.what());
        }
      },
      boost::asio::detached);
  spawnWrite(db, 2);
  store_.drain();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"refused halfway", "ok"}));
  EXPECT_EQ(rowsInFile(), std::vector<int64_t>{2});
}

}  // namespace
}  // namespace kalvex::database
