#include "database/side_readers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "database/store_closed_error.h"

namespace kalvex::database {

namespace {

// Idle connections kept for the next view; more are closed when handed back.
constexpr size_t kKeptIdle = 8;
// A reader waits this long for a lock (only a log being recovered holds one off).
constexpr int kReaderWaitMs = 100;
// How much of the store file a side connection maps.
constexpr int64_t kMappedBytes = int64_t{1} << 30;

// Takes the store's write lock without waiting: false when another program holds it.
bool holdWriters(Connection& writer) {
  return writer.withoutWaiting([&] { writer.execute("BEGIN IMMEDIATE;"); });
}

}  // namespace

struct SideReaders::Pool {
  std::filesystem::path file;
  // Set once, by end(): every statement on a side connection fails from then on (endReadsWhen).
  std::atomic<bool> ended = false;
  std::mutex mutex;
  std::condition_variable returned;
  std::vector<std::unique_ptr<Connection>> idle;
  std::vector<Connection*> out;  // the lent connections that are open
  size_t lent = 0;               // connections of open views, also those still being opened

  std::unique_ptr<Connection> take() {
    {
      std::lock_guard hold(mutex);
      if (ended) throw StoreClosedError();
      ++lent;
      if (!idle.empty()) {
        auto reader = std::move(idle.back());
        idle.pop_back();
        out.push_back(reader.get());
        return reader;
      }
    }
    try {
      auto reader = opened();
      std::lock_guard hold(mutex);
      out.push_back(reader.get());
      return reader;
    } catch (...) {
      give(nullptr, false);
      throw;
    }
  }

  std::unique_ptr<Connection> opened() const {
    auto reader = std::make_unique<Connection>(file);
    reader->endReadsWhen(ended);
    reader->setBusyTimeout(kReaderWaitMs);
    // Nothing read through a side connection ever writes.
    reader->execute("PRAGMA query_only=1;");
    // Pages are read from the mapped file rather than copied in one read call each.
    reader->select("PRAGMA mmap_size=" + std::to_string(kMappedBytes) + ";");
    return reader;
  }

  // Takes back a lent connection (null when it could not be opened). One that is not `reusable`
  // (its read could not be ended) or not kept is closed outside the lock, and only then no longer
  // counted as lent; it is no longer interrupted from the moment it is given.
  void give(std::unique_ptr<Connection> reader, bool reusable) {
    std::unique_lock hold(mutex);
    if (reader) std::erase(out, reader.get());
    if (reader && reusable && !ended && idle.size() < kKeptIdle) idle.push_back(std::move(reader));
    hold.unlock();
    reader.reset();
    hold.lock();
    --lent;
    hold.unlock();
    returned.notify_all();
  }

  // Ends every read: no connection is lent from now on, each statement running on a lent one
  // fails now and every later one at once, and the idle ones close.
  void end() {
    std::vector<std::unique_ptr<Connection>> closing;
    {
      std::lock_guard hold(mutex);
      ended = true;
      for (Connection* reader : out) reader->interrupt();
      closing.swap(idle);
    }
  }
};

SideReaders::SideReaders(std::filesystem::path file) : pool_(std::make_shared<Pool>()) {
  pool_->file = std::move(file);
}

SideReaders::View::View(std::shared_ptr<Pool> pool, std::vector<std::unique_ptr<Connection>> readers)
    : pool_(std::move(pool)), readers_(std::move(readers)) {}

SideReaders::View::~View() {
  for (auto& reader : readers_) {
    bool reusable = true;
    try {
      if (reader->inTransaction()) reader->execute("ROLLBACK;");
    } catch (...) {
      reusable = false;  // a connection that cannot end its read is closed rather than kept
    }
    pool_->give(std::move(reader), reusable);
  }
}

SideReaders::Lent::Lent(std::shared_ptr<Pool> pool) : pool_(std::move(pool)), reader_(pool_->take()) {}

SideReaders::Lent::~Lent() {
  const bool reusable = !reader_->inTransaction();  // a read left open is not handed on
  pool_->give(std::move(reader_), reusable);
}

void SideReaders::end() { pool_->end(); }

bool SideReaders::reading() const {
  std::lock_guard hold(pool_->mutex);
  return pool_->lent != 0;
}

bool SideReaders::close(std::chrono::milliseconds wait) {
  pool_->end();
  std::unique_lock hold(pool_->mutex);
  return pool_->returned.wait_for(hold, wait, [this] { return pool_->lent == 0; });
}

std::unique_ptr<SideReaders::View> SideReaders::open(Connection& writer, size_t wanted) {
  if (writer.inTransaction()) throw std::logic_error("A view of the store is not opened inside a transaction");
  const bool held = holdWriters(writer);
  std::vector<std::unique_ptr<Connection>> readers;
  try {
    const size_t count = held ? std::max<size_t>(wanted, 1) : 1;
    for (size_t i = 0; i < count; ++i) {
      readers.push_back(pool_->take());
      readers.back()->execute("BEGIN;");
      // The read transaction starts with the first read.
      readers.back()->select("SELECT 1 FROM sqlite_schema LIMIT 1;");
    }
  } catch (...) {
    if (held) writer.execute("ROLLBACK;");
    View ended(pool_, std::move(readers));
    throw;
  }
  if (held) writer.execute("ROLLBACK;");
  return std::make_unique<View>(pool_, std::move(readers));
}

}  // namespace kalvex::database
