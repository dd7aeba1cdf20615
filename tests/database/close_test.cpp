// Closing the store at the stop: the store file by itself then holds every commit (its log is
// folded in and removed), the reads of the store's own still under way are ended and waited for,
// and the store refuses every later use. The log blames another program only when one holds it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/ended_by_stop.h"
#include "common/loop/serial_worker.h"
#include "test_store.h"

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestStore;
using testing::tagOfAsset;

// The tag ids in a copy of the store file alone, without the log or shared-memory file.
std::vector<std::string> tagsInCopyOf(const fs::path& store) {
  const fs::path copy = store.parent_path() / "copy.sqlite";
  fs::copy_file(store, copy, fs::copy_options::overwrite_existing);
  std::vector<std::string> ids;
  sqlite3* db = nullptr;
  sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id FROM moor_tags ORDER BY rowid;", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return ids;
}

TEST(StoreClose, TheStoreFileAloneHoldsEveryCommitAndAReadStillRunningIsWaitedFor) {
  TestStore s;
  Database& db = s.open();
  for (const char* id : {"t1", "t2", "t3"}) db.createTag(tagOfAsset(id, "a1"));
  // A whole-table read on another thread ends while the close waits, and so does another
  // program's read (a backup) a little later.
  auto view = db.sideView(2);
  sqlite3* backup = nullptr;
  ASSERT_EQ(sqlite3_open(s.storeFile().c_str(), &backup), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(backup, "BEGIN; SELECT count(*) FROM moor_tags;", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread reader([&view, backup] {
    std::this_thread::sleep_for(200ms);
    view.reset();
    std::this_thread::sleep_for(200ms);
    sqlite3_exec(backup, "COMMIT;", nullptr, nullptr, nullptr);
  });
  EXPECT_TRUE(db.close(3000ms));
  reader.join();
  sqlite3_close(backup);

  EXPECT_FALSE(fs::exists(s.storeFile().string() + "-wal"));
  EXPECT_FALSE(fs::exists(s.storeFile().string() + "-shm"));
  EXPECT_EQ(tagsInCopyOf(s.storeFile()), (std::vector<std::string>{"t1", "t2", "t3"}));
  try {
    db.allTags();
    ADD_FAILURE() << "the closed store was read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The store is closed");
    EXPECT_TRUE(endedByStop(e)) << "a use of the closed store is not told as ended by the stop";
  }
  EXPECT_TRUE(db.close(10ms)) << "a second close has nothing to do";
}

// A view that outlasts the wait keeps the log beside the store (as after kill -9: nothing is
// lost); its reads are refused from then on, and it ends without harm afterwards.
TEST(StoreClose, AReadThatOutlastsTheWaitKeepsTheLogAndEndsSafely) {
  TestStore s;
  Database& db = s.open();
  db.createTag(tagOfAsset("t1", "a1"));
  auto view = db.sideView(1);
  db.createTag(tagOfAsset("t2", "a1"));
  EXPECT_FALSE(db.close(100ms));
  try {
    view->reader(0).select("SELECT count(*) AS n FROM moor_tags;");
    ADD_FAILURE() << "a view was read after the close";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.code(), SQLITE_INTERRUPT);
    EXPECT_TRUE(endedByStop(e)) << "a read refused at the close is not told as ended by the stop";
  }
  view.reset();
}

// The log's lines while it lives.
class CapturedLog {
 public:
  CapturedLog() : previous_(spdlog::default_logger()) {
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("captured", std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)));
  }
  ~CapturedLog() { spdlog::set_default_logger(previous_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::logger> previous_;
};

constexpr const char* kOtherProgram = "another program";

// What a close that ends the store's own reads shows: it returns soon, the store file alone holds
// every commit (also one made after the reads began), and no other program is blamed.
void expectClosedWhole(TestStore& s, const CapturedLog& log, std::chrono::steady_clock::time_point began) {
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s) << "the close waited for reads that were not ended";
  EXPECT_FALSE(fs::exists(s.storeFile().string() + "-wal"));
  EXPECT_EQ(tagsInCopyOf(s.storeFile()), (std::vector<std::string>{"t1", "t2", "t3", "t4"}));
  EXPECT_EQ(log.text().find(kOtherProgram), std::string::npos) << log.text();
}

// A read that would run for ever (a statement of the store's own that never ends) is ended.
TEST(StoreClose, AStatementOfItsOwnUnderWayIsEnded) {
  TestStore s;
  Database& db = s.open();
  for (const char* id : {"t1", "t2", "t3"}) db.createTag(tagOfAsset(id, "a1"));
  auto view = db.sideView(2);
  db.createTag(tagOfAsset("t4", "a1"));
  std::atomic<int> code = SQLITE_OK;
  std::atomic<bool> ended = false;
  std::promise<void> started;
  std::thread reader([&] {
    try {
      started.set_value();
      view->reader(0).select(
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n, moor_tags;");
    } catch (const SqliteError& e) {
      code = e.code();
      ended = endedByStop(e);
    }
    view.reset();
  });
  started.get_future().wait();
  std::this_thread::sleep_for(100ms);
  const CapturedLog log;
  const auto began = std::chrono::steady_clock::now();
  const bool whole = db.close(3000ms);
  EXPECT_TRUE(whole);
  expectClosedWhole(s, log, began);
  // Ends the statement when the close did not (the test's own way out).
  if (!whole) view->reader(0).interrupt();
  reader.join();
  EXPECT_EQ(code, SQLITE_INTERRUPT);
  EXPECT_TRUE(ended) << "the interrupted statement is not told as ended by the stop";
}

// Work that holds a view while it goes item by item, with work outside SQLite between its reads,
// stops at its next item: each way it reads.
TEST(StoreClose, WorkThatReadsItemByItemStopsAtItsNextItem) {
  enum class Reads { kLentConnection, kLentTables, kOwnStatements };
  for (const Reads reads : {Reads::kLentConnection, Reads::kLentTables, Reads::kOwnStatements}) {
    SCOPED_TRACE(static_cast<int>(reads));
    TestStore s;
    Database& db = s.open();
    for (const char* id : {"t1", "t2", "t3"}) db.createTag(tagOfAsset(id, "a1"));
    auto view = db.sideView(1);
    auto tables = db.readWholeTogether<MoorTag>(*view);
    db.createTag(tagOfAsset("t4", "a1"));
    std::atomic<bool> stopped = false;
    std::atomic<bool> endedByTheStop = false;
    std::promise<void> started;
    std::thread worker([&] {
      try {
        for (int item = 0; item < 20000 && !stopped; ++item) {
          if (item == 1) started.set_value();
          if (reads == Reads::kLentConnection) {
            const Database::LentReads lent(db, view->reader(0));
            EXPECT_EQ(db.getAssetTags("a1").size(), 3u);
          } else if (reads == Reads::kLentTables) {
            const Database::LentReads lent(db, *tables);
            EXPECT_EQ(db.getAssetTags("a1").size(), 3u);
          } else {
            view->reader(0).select("SELECT id FROM moor_tags WHERE asset = 'a1';");
          }
          std::this_thread::sleep_for(1ms);  // the item's work outside SQLite
        }
      } catch (const std::exception& e) {
        endedByTheStop = endedByStop(e);
      }
      view.reset();
    });
    started.get_future().wait();
    const CapturedLog log;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(db.close(3000ms));
    expectClosedWhole(s, log, began);
    stopped = true;
    worker.join();
    EXPECT_TRUE(endedByTheStop) << "the work did not stop, or its end is not told as ended by the stop";
  }
}

// At the stop the loop goes on turning while the reads end, so that a view whose work waits on a
// worker behind another job (which waits for the loop to take its outcome) is let go too.
TEST(StoreClose, AViewQueuedOnAWorkerBehindOtherWorkIsLetGo) {
  TestStore s;
  Database& db = s.open();
  for (const char* id : {"t1", "t2", "t3"}) db.createTag(tagOfAsset(id, "a1"));
  std::optional<bool> whole;
  std::chrono::steady_clock::duration took{};
  {
    server::SerialWorker worker(s.loop.get_executor());
    auto firstView = db.sideView(1);
    std::shared_ptr<TableReadCache> tables = db.readWholeTogether<MoorTag>(*firstView);
    firstView.reset();
    // A long job without a view, item by item, then one that holds a view until it runs.
    auto busy = worker.run([&db, tables] {
      for (int item = 0; item < 20000; ++item) {
        const Database::LentReads lent(db, *tables);
        db.getAssetTags("a1");
        std::this_thread::sleep_for(1ms);
      }
      return true;
    });
    std::shared_ptr<SideReaders::View> held = db.sideView(1);
    auto queued = worker.run([held]() mutable {
      const auto view = std::move(held);
      view->reader(0).select("SELECT count(*) FROM moor_tags;");
      return true;
    });
    held.reset();
    // What the loop does with that job's outcome meets a store that serves no more.
    std::optional<std::string> afterwards;
    boost::asio::co_spawn(
        s.loop,
        [&]() -> boost::asio::awaitable<void> {
          try {
            co_await queued.get();
          } catch (const std::exception&) {
          }
          try {
            db.allTags();
            afterwards = "read";
          } catch (const std::exception& e) {
            afterwards = e.what();
          }
        },
        boost::asio::detached);
    db.createTag(tagOfAsset("t4", "a1"));
    const CapturedLog log;
    boost::asio::co_spawn(
        s.loop,
        [&]() -> boost::asio::awaitable<void> {
          co_await boost::asio::steady_timer(s.loop, 100ms).async_wait(boost::asio::use_awaitable);
          const auto began = std::chrono::steady_clock::now();
          whole = co_await db.closeTurning(3000ms);
          took = std::chrono::steady_clock::now() - began;
        },
        boost::asio::detached);
    s.drain();
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(*whole);
    EXPECT_LT(took, 1s) << "the close waited for reads that were not ended";
    EXPECT_FALSE(fs::exists(s.storeFile().string() + "-wal"));
    EXPECT_EQ(tagsInCopyOf(s.storeFile()), (std::vector<std::string>{"t1", "t2", "t3", "t4"}));
    EXPECT_EQ(log.text().find(kOtherProgram), std::string::npos) << log.text();
    EXPECT_EQ(afterwards, "The store is closed");
  }
}

// Which reader kept the log: one of the store's own that could not be ended (a view held
// outside any statement), or another program's read transaction.
TEST(StoreClose, TheLogNamesWhichReaderKeptTheLog) {
  struct Case {
    bool own;
    const char* named;
  };
  for (const Case c : {Case{true, "a read of this service's own"}, Case{false, kOtherProgram}}) {
    SCOPED_TRACE(c.named);
    TestStore s;
    Database& db = s.open();
    db.createTag(tagOfAsset("t1", "a1"));
    std::unique_ptr<SideReaders::View> view;
    sqlite3* other = nullptr;
    if (c.own) {
      view = db.sideView(1);
    } else {
      ASSERT_EQ(sqlite3_open(s.storeFile().c_str(), &other), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM moor_tags;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    db.createTag(tagOfAsset("t2", "a1"));
    const CapturedLog log;
    EXPECT_FALSE(db.close(200ms));
    EXPECT_NE(log.text().find(c.named), std::string::npos) << log.text();
    if (c.own) {
      EXPECT_EQ(log.text().find(kOtherProgram), std::string::npos) << log.text();
    }
    view.reset();
    sqlite3_close(other);
  }
}

}  // namespace
}  // namespace kalvex::database
