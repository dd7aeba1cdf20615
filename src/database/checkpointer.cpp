#include "database/checkpointer.h"

#include <sqlite3.h>

#include <string>

#include <spdlog/spdlog.h>

#include "database/sqlite_error.h"

namespace kalvex::database {

Checkpointer::Checkpointer(Connection& writer, Limits limits) : writer_(writer), limits_(limits) {
  const std::filesystem::path file = writer.file();
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  // A first read opens the connection's view of the log; a checkpoint before any read would
  // find no log to copy.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw SqliteError(rc, message + ", path: " + file.string());
  }
  // No busy timeout: a passive checkpoint that meets another one (the writer's own) gives up at
  // once, and the next commit asks again.
  try {
    // A log that grew past its usual length (an outside reader pinned it) is cut back when it
    // restarts instead of keeping its largest size on disk.
    const auto pageSize = writer.select("PRAGMA page_size;");
    const int64_t bytes = std::get<int64_t>(pageSize.front()["page_size"]) * limits_.keptPages;
    // A pragma takes no bound parameters; the value is a number, never outside text.
    writer.select("PRAGMA journal_size_limit=" + std::to_string(bytes) + ";");
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
  thread_ = std::thread([this] { run(); });
  writer.onLogCommit([this](int pages) { return committed(pages); });
}

Checkpointer::~Checkpointer() {
  writer_.onLogCommit(nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  sqlite3_close_v2(db_);
}

bool Checkpointer::committed(int logPages) {
  if (logPages >= limits_.writerPages) {
    // The writer's own checkpoint fails at once while the thread's runs, and the thread is not
    // woken again until the log has been copied: the writer waits for that one run, so that
    // its checkpoint, between its commits, catches up whole.
    std::unique_lock lock(mutex_);
    wanted_ = false;
    idle_.wait(lock, [this] { return !running_; });
    return true;
  }
  if (logPages >= limits_.startPages) {
    {
      std::lock_guard lock(mutex_);
      wanted_ = true;
    }
    wake_.notify_one();
  }
  return false;
}

Checkpointer::Progress Checkpointer::progress() const {
  std::lock_guard lock(mutex_);
  Progress p = progress_;
  p.working = wanted_ || running_;
  return p;
}

void Checkpointer::run() {
  int lastError = SQLITE_OK;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    wanted_ = false;
    running_ = true;
    lock.unlock();
    int log = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != lastError) {
      // The writer checkpoints itself once the log grows past its bound, so nothing is lost
      // here; a failing disk shows in the writer's own commits too.
      spdlog::warn("Checkpoint of the store failed: {}", sqlite3_errmsg(db_));
    }
    lastError = rc;
    lock.lock();
    running_ = false;
    idle_.notify_all();
    ++progress_.checkpoints;
    progress_.logPages = log;
    progress_.copiedPages = copied;
  }
}

}  // namespace kalvex::database
