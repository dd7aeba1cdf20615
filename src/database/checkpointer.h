// Copies the write-ahead log of a writer's store back into the store file on a thread of its
// own, with its own SQLite connection, so that a checkpoint's syncs to disk never hold up the
// writer's thread (the service loop).
//
// Its checkpoints are passive: they take no write lock and wait for no reader, so the writer
// never waits on them, and a reader holding an old snapshot (a backup, a database browser) only
// keeps the part of the log it still reads. After each of the writer's commits, a log past
// `startPages` wakes the thread. When the log passes `writerPages` anyway (an outside reader
// pins it, or commits come faster than checkpoints) the writer checkpoints itself after its
// commit, as SQLite does by default, once a running checkpoint of the thread has finished: that
// bounds the log, at the cost of the writer's time.
//
// A log that has been copied whole restarts from its beginning at the next commit, and SQLite
// syncs the log's new header in that commit: the larger `startPages`, the rarer that is. The
// restarted log keeps its file up to `keptPages`: commits made while a checkpoint runs grow it
// past `startPages`, and writing those pages into a file cut back before would have the system
// allocate and clear them again at every restart.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

#include "database/connection.h"

struct sqlite3;

namespace kalvex::database {

class Checkpointer {
 public:
  // In pages of the log (4 KiB each by default).
  struct Limits {
    int startPages = 4000;
    int writerPages = 16000;
    int keptPages = 16000;
  };
  // What the thread has done so far.
  struct Progress {
    uint64_t checkpoints = 0;
    // The log's length and how much of it was in the store file after the last checkpoint,
    // in pages.
    int logPages = 0;
    int copiedPages = 0;
    // A checkpoint is asked for or running.
    bool working = false;
  };

  // Takes over the checkpoints of `writer`, whose store is in write-ahead-log mode, with its
  // own connection to the store; throws SqliteError when it cannot open one. `writer` must
  // outlive it.
  Checkpointer(Connection& writer, Limits limits);
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  // Hands the writer's checkpoints back to SQLite, lets a running checkpoint finish, then
  // stops the thread and closes its connection.
  ~Checkpointer();

  Progress progress() const;

 private:
  // After a commit whose log now holds `logPages` pages. True when the writer should
  // checkpoint itself now.
  bool committed(int logPages);
  void run();

  Connection& writer_;
  const Limits limits_;
  sqlite3* db_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool wanted_ = false;
  bool running_ = false;
  bool stopping_ = false;
  Progress progress_;
  std::thread thread_;
};

}  // namespace kalvex::database
