// Connections of their own to the store file, for reading whole tables on other threads while the
// loop goes on serving.
//
// A view opens a read transaction on each of a few of them, all on one state of the store: the
// state the loop's connection would read at that moment. While the view opens, the store's write
// lock is held for that moment only (so no other program's commit lands between two of its read
// transactions); readers are never held off. When another program holds the write lock the view
// has one connection, which sees one state by itself. A view's reads never see the writes of a
// transaction still open on the loop's connection, so none is opened inside one.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "common/spread_work.h"
#include "database/connection.h"

namespace kalvex::database {

class SideReaders {
  struct Pool;

 public:
  explicit SideReaders(std::filesystem::path file);

  class View {
   public:
    View(std::shared_ptr<Pool> pool, std::vector<std::unique_ptr<Connection>> readers);
    // Ends the read transactions and hands the connections back; on any thread.
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    size_t size() const { return readers_.size(); }
    // For one thread at a time.
    Connection& reader(size_t i) { return *readers_[i]; }

    // Calls work(i, connection) for every i in [0, count), side by side on the view's
    // connections (one thread each, the caller's among them), each connection on one thread at a
    // time. `work` must not throw.
    template <class F>
    void spread(size_t count, F&& work) {
      std::mutex mutex;
      std::vector<Connection*> free;
      for (auto& reader : readers_) free.push_back(reader.get());
      spreadWork(count, static_cast<unsigned>(readers_.size() - 1), [&](size_t i) {
        Connection* mine;
        {
          std::lock_guard hold(mutex);
          mine = free.back();
          free.pop_back();
        }
        work(i, *mine);
        std::lock_guard hold(mutex);
        free.push_back(mine);
      });
    }

   private:
    std::shared_ptr<Pool> pool_;
    std::vector<std::unique_ptr<Connection>> readers_;
  };

  // On the thread of `writer` (the loop's connection to the same file), outside its transactions:
  // a view of the store as `writer` would read it now, on up to `wanted` connections. Raises
  // SqliteError when no connection can be opened or read.
  std::unique_ptr<View> open(Connection& writer, size_t wanted);

  // Runs work(connection) on a connection of the pool outside any transaction, so that it reads
  // the store as last committed, and hands the connection back. Any thread; raises SqliteError
  // when no connection can be opened, and what work raises.
  template <class F>
  auto readCommitted(F&& work) {
    Lent reader(pool_);
    return work(reader.connection());
  }

  // Ends every read, for good: the idle connections close now; on those of open views the
  // statement running now fails (SQLITE_INTERRUPT), and so does every later one, so that the
  // views end soon. No view opens afterwards. Any thread.
  void end();
  // Whether a connection is still lent (a view or a read not ended yet). Any thread.
  bool reading() const;
  // end(), then waits up to `wait` for every lent connection to be handed back (and closed). True
  // when none is left open. Any thread.
  bool close(std::chrono::milliseconds wait);

 private:
  // One connection taken from the pool for as long as it lives.
  class Lent {
   public:
    explicit Lent(std::shared_ptr<Pool> pool);
    ~Lent();
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    Connection& connection() { return *reader_; }

   private:
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Connection> reader_;
  };

  std::shared_ptr<Pool> pool_;
};

}  // namespace kalvex::database
