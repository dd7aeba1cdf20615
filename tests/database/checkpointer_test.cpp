// The checkpointer on real SQLite files: the log stays bounded under a steady writer, an outside
// reader's snapshot never makes the writer wait, and the thread stops cleanly in the middle of
// its work; the store opens with it and closes without a log left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <sqlite3.h>

#include "database/checkpointer.h"
#include "database/sqlite_error.h"
#include "test_store.h"

namespace kalvex::database {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A frame of the log: a page (4 KiB, SQLite's default) and its header.
constexpr uintmax_t kFrameBytes = 4096 + 24;

uintmax_t logBytes(const fs::path& store) {
  std::error_code ec;
  const auto size = fs::file_size(store.string() + "-wal", ec);
  return ec ? 0 : size;
}

// Waits up to a deadline for `done`; false when it never came.
bool eventually(const std::function<bool()>& done) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// One commit of about a page of new data.
void writeOne(Connection& c, int i) {
  c.execute("INSERT INTO notes(body) VALUES (?);", {std::string(2000, static_cast<char>('a' + i % 26))});
}

int64_t notes(Connection& c) { return std::get<int64_t>(c.select("SELECT count(*) AS n FROM notes;").front()["n"]); }

// A store file in write-ahead-log mode, as the store opens it, with the writer's connection.
class LogFile : public ::testing::Test {
 protected:
  LogFile() : file(store.dir / "db.sqlite"), writer(file) {
    writer.select("PRAGMA journal_mode=WAL;");
    writer.execute("PRAGMA synchronous=NORMAL;");
    writer.execute("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);");
  }
  testing::TestStore store;
  fs::path file;
  Connection writer;
};

TEST_F(LogFile, TheLogStaysBoundedUnderASteadyWriter) {
  struct Case {
    const char* name;
    Checkpointer::Limits limits;
    // Whether the writer leaves the thread time to catch up before its next commit.
    bool pauses;
    int mostPages;
  };
  // A commit here writes a page or two.
  const Case cases[] = {
      // The thread alone: the writer never checkpoints itself. The log is copied whole past the
      // start and the next commit starts it over.
      {"the thread", {.startPages = 40, .writerPages = INT_MAX}, true, 44},
      // Commits back to back, faster than the thread's syncs: the writer steps in at its bound.
      {"a writer that outruns the thread", {.startPages = 40, .writerPages = 120}, false, 124},
  };
  int written = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Checkpointer checkpointer(writer, c.limits);
    uintmax_t largest = 0;
    for (int i = 0; i < 1200; ++i, ++written) {
      writeOne(writer, written);
      largest = std::max(largest, logBytes(file));
      if (c.pauses) {
        ASSERT_TRUE(eventually([&] { return !checkpointer.progress().working; }))
            << "the thread did not finish after commit " << i;
      }
    }
    EXPECT_LE(largest, 32 + c.mostPages * kFrameBytes);
    EXPECT_GT(checkpointer.progress().checkpoints, 0u);
  }
  EXPECT_EQ(notes(writer), written);
}

TEST_F(LogFile, NeitherAnOutsideReadersSnapshotNorTheThreadsWorkMakesTheWriterWait) {
  const Checkpointer::Limits limits{.startPages = 20, .writerPages = INT_MAX, .keptPages = 20};
  Checkpointer checkpointer(writer, limits);
  // Any wait for a lock fails the writer's commit at once.
  writer.setBusyTimeout(0);
  // The one lock the writer may meet: a connection that reads the log's header while the writer
  // rewrites it takes the writer's lock for an instant to read it again (longer when that thread
  // is descheduled under load): seen in about one run in 240 under heavy load. Such a commit is
  // tried again, and one is allowed; a thread that held the lock while it copied (a full
  // checkpoint) blocks one to three commits in every run.
  int retried = 0;
  auto writeBeside = [&](int i) {
    for (int attempt = 0;; ++attempt) {
      try {
        return writeOne(writer, i);
      } catch (const SqliteError& e) {
        if (e.code() != SQLITE_BUSY || attempt == 100) throw;
        if (attempt == 0) ++retried;
        std::this_thread::sleep_for(1ms);
      }
    }
  };
  Connection outside(file);
  outside.execute("BEGIN;");
  EXPECT_EQ(notes(outside), 0);

  for (int i = 0; i < 300; ++i) ASSERT_NO_THROW(writeBeside(i)) << "commit " << i << " beside the reader";
  // The reader keeps the log it reads, its snapshot whole.
  EXPECT_GT(logBytes(file), 200 * kFrameBytes);
  EXPECT_EQ(notes(outside), 0);
  outside.execute("COMMIT;");

  // Once it has gone, the thread copies the long log while the writer goes on.
  for (int i = 300; i < 600; ++i) ASSERT_NO_THROW(writeBeside(i)) << "commit " << i << " beside the thread";
  ASSERT_TRUE(eventually([&] { return !checkpointer.progress().working; }));
  // Copied whole, the log starts over and is cut back to the length it keeps.
  writeOne(writer, 600);
  EXPECT_LE(logBytes(file), 32 + (limits.keptPages + 4) * kFrameBytes);
  EXPECT_EQ(notes(outside), 601);
  EXPECT_LE(retried, 1);
}

TEST_F(LogFile, StopsCleanlyWhileIdleOrInTheMiddleOfACheckpoint) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "just woken by a long log" : "idle");
    auto checkpointer = std::make_unique<Checkpointer>(writer, Checkpointer::Limits{.startPages = 10, .writerPages = INT_MAX});
    if (busy) {
      writer.beginLevel();
      for (int i = 0; i < 400; ++i) writeOne(writer, i);
      writer.commitLevel();
    }
    std::promise<void> stopped;
    std::thread stopping([&] {
      checkpointer.reset();
      stopped.set_value();
    });
    const bool inTime = stopped.get_future().wait_for(10s) == std::future_status::ready;
    if (!inTime) {
      stopping.detach();
      FAIL() << "the checkpointer did not stop";
    }
    stopping.join();
    // The writer goes on with SQLite's own checkpoints.
    writeOne(writer, 0);
  }
  EXPECT_EQ(notes(writer), 402);
  EXPECT_EQ(sqlText(writer.select("PRAGMA integrity_check;").front()["integrity_check"]), "ok");
}

TEST(StoreCheckpoints, TheStoreKeepsItsLogShortAndClosesWithoutOne) {
  testing::TestStore store;
  auto options = store.options();
  options.checkpoints = {.startPages = 30, .writerPages = 90};
  Database& db = store.make(options);
  db.open();
  // The content sweep that the open starts reads the store on a thread of its own, and a read
  // keeps the part of the log it reads (a slow one on a loaded machine, a hundred pages and more).
  db.finishContentSweep();
  db.connection().execute("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);");
  uintmax_t largest = 0;
  for (int i = 0; i < 600; ++i) {
    db.transaction([&] { writeOne(db.connection(), i); });
    largest = std::max(largest, logBytes(store.storeFile()));
  }
  EXPECT_LE(largest, 32 + 94 * kFrameBytes);
  store.db.reset();
  EXPECT_FALSE(fs::exists(store.storeFile().string() + "-wal"));
  Connection reopened(store.storeFile());
  EXPECT_EQ(notes(reopened), 600);
}

}  // namespace
}  // namespace kalvex::database
