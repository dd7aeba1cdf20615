// The one SQLite connection of the store: statements, raw selects, savepoint nesting and the
// notice of which tables a write changed.
#pragma once

#include <unordered_map>

#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "database/raw_row.h"
#include "database/sql_value.h"
#include "database/statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kalvex::database {

// A row that an insert, update or delete is about to change. Its values can be read only while
// the notice runs.
class RowChange {
 public:
  RowChange(sqlite3* db, int op, std::string_view table) : db_(db), op_(op), table_(table) {}
  std::string_view table() const { return table_; }
  int columnCount() const;
  // Calls f(column position, text) for each text value of the row before the change (update,
  // delete) and after it (insert, update).
  void forEachText(const std::function<void(int, std::string_view)>& f) const;

 private:
  sqlite3* db_;
  int op_;
  std::string_view table_;
};

// Told when a transaction level begins and ends; depth 1 is the outermost.
class TransactionObserver {
 public:
  virtual ~TransactionObserver() = default;
  virtual void onBegin(int depth) = 0;
  virtual void onEnd(int depth, bool committed) = 0;
};

class Connection {
 public:
  // Opens (and creates when missing) the file with SQLite's default settings.
  explicit Connection(const std::filesystem::path& file);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Prepared statements are kept by their text and reused: preparing was most of the cost of
  // the many small reads that packaging an asset makes.
  Statement prepare(std::string_view sql);
  // Takes back a statement of `prepare` (reset, bindings cleared); kept up to a bound.
  void release(std::string sql, sqlite3_stmt* statement);
  // Runs one statement with bound values; returns the number of rows it changed.
  int64_t execute(std::string_view sql, std::initializer_list<SqlValue> params = {});
  int64_t execute(std::string_view sql, const std::vector<SqlValue>& params);
  std::vector<RawRow> select(std::string_view sql, const std::vector<SqlValue>& params = {});

  int64_t lastInsertRowId() const;
  // The file SQLite opened.
  std::filesystem::path file() const;

  int userVersion();
  void setUserVersion(int version);

  // Called for every row that an insert, update or delete changes, also rows that a conflict
  // replaces and the rows of a delete without a condition.
  void onRowChange(std::function<void(const RowChange&)> listener);
  void setTransactionObserver(TransactionObserver* observer) { observer_ = observer; }
  // Called after each commit in write-ahead-log mode with the log's length in pages; when it
  // answers true the connection checkpoints at once, passively (it waits for nobody). It
  // replaces SQLite's own checkpoint after commits; an empty listener brings that back.
  void onLogCommit(std::function<bool(int pages)> listener);

  // Savepoint nesting, used by Transaction.
  void beginLevel();
  void commitLevel();
  void rollbackLevel();
  int depth() const { return depth_; }
  // Whether SQLite has a transaction open; depth() is 0 exactly when it has none.
  bool inTransaction() const;

  // SQLite's own wait for another process's lock, which stops the calling thread: the open uses
  // it (the upgrade needs the lock); afterwards the service loop cuts it to a few milliseconds
  // and waits for the lock asynchronously (write_lock.h).
  static constexpr int kBusyTimeoutMs = 5000;
  // How long a statement waits for another process's lock before it fails.
  void setBusyTimeout(int milliseconds);
  int busyTimeout() const { return busyTimeoutMs_; }
  // Runs `f` without SQLite's wait for another process's lock: false when `f` met that lock
  // (SQLITE_BUSY); its other failures are raised.
  bool withoutWaiting(const std::function<void()>& f);

  // Once `ended` is true, the statement running now fails with SQLITE_INTERRUPT within a
  // thousand of SQLite's steps, and every later one is refused with it before it starts. `ended`
  // must outlive the connection.
  void endReadsWhen(const std::atomic<bool>& ended);
  // Makes the statement running now fail with SQLITE_INTERRUPT at once. Any thread, while the
  // connection is open.
  void interrupt();

 private:
  void closeLevel(bool committed);
  void closeLevels(int depth);
  static int walHook(void* self, sqlite3* db, const char* schema, int pages);
  static void preUpdateHook(void* self, sqlite3* db, int op, const char* schema, const char* table,
                            long long oldRowid, long long newRowid);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> cache_;
  size_t cached_ = 0;
  int depth_ = 0;
  int busyTimeoutMs_ = kBusyTimeoutMs;
  TransactionObserver* observer_ = nullptr;
  const std::atomic<bool>* ended_ = nullptr;  // endReadsWhen
  std::function<void(const RowChange&)> rowChange_;
  std::function<bool(int)> logCommit_;
};

}  // namespace kalvex::database
