#include "database/connection.h"

#include <sqlite3.h>

#include <utility>

#include "database/sqlite_error.h"
#include "database/store_closed_error.h"

namespace kalvex::database {

namespace {
// SQLite counts the memory it takes under one lock for the whole process: with the side readers
// reading on several threads beside the loop, every small allocation of each waited on the
// others'. Nothing here reads those counts. Told before SQLite's first use (later it is refused,
// harmlessly, and the counts stay on).
void withoutMemoryCounts() {
  static const int told = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)told;
}
}  // namespace

Connection::Connection(const std::filesystem::path& file) {
  withoutMemoryCounts();
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(rc, message + ", path: " + file.string());
  }
  // The pre-update hook rather than the update hook: it also tells of rows that a conflict
  // replaces and of a delete without a condition, and it gives the row's values.
  sqlite3_preupdate_hook(db_, &Connection::preUpdateHook, this);
  // Another process (a backup tool, a database browser) may hold a lock for a moment; waiting
  // for it is better than failing the request.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

namespace {
// Enough for every distinct statement the store runs; texts with many "?" (lists) come and go.
constexpr size_t kCachedStatements = 256;
}  // namespace

Connection::~Connection() {
  for (auto& [sql, statements] : cache_) {
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db_);
}

void Connection::release(std::string sql, sqlite3_stmt* statement) {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (cached_ >= kCachedStatements) {
    sqlite3_finalize(statement);
    return;
  }
  cache_[std::move(sql)].push_back(statement);
  ++cached_;
}

void Connection::preUpdateHook(void* self, sqlite3* db, int op, const char*, const char* table, long long, long long) {
  auto* c = static_cast<Connection*>(self);
  if (c->rowChange_) c->rowChange_(RowChange(db, op, table));
}

void Connection::onLogCommit(std::function<bool(int)> listener) {
  logCommit_ = std::move(listener);
  if (logCommit_) {
    sqlite3_wal_hook(db_, &Connection::walHook, this);
  } else {
    // SQLite's default: a passive checkpoint after a commit that leaves 1000 pages or more.
    sqlite3_wal_autocheckpoint(db_, 1000);
  }
}

int Connection::walHook(void* self, sqlite3* db, const char* schema, int pages) {
  auto* c = static_cast<Connection*>(self);
  if (c->logCommit_(pages)) {
    // The commit has happened; a failed checkpoint leaves the log longer, nothing else.
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  // Anything else would report the commit, which stands, as failed.
  return SQLITE_OK;
}

int RowChange::columnCount() const { return sqlite3_preupdate_count(db_); }

void RowChange::forEachText(const std::function<void(int, std::string_view)>& f) const {
  const int columns = columnCount();
  auto each = [&](int (*read)(sqlite3*, int, sqlite3_value**)) {
    for (int i = 0; i < columns; ++i) {
      sqlite3_value* value = nullptr;
      if (read(db_, i, &value) != SQLITE_OK || !value || sqlite3_value_type(value) != SQLITE_TEXT) continue;
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      f(i, std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))));
    }
  };
  if (op_ != SQLITE_INSERT) each(&sqlite3_preupdate_old);
  if (op_ != SQLITE_DELETE) each(&sqlite3_preupdate_new);
}

Statement Connection::prepare(std::string_view sql) {
  // SQLite lets a statement started after an interrupt run when none was running at that moment.
  if (ended_ && ended_->load(std::memory_order_relaxed)) {
    throw ReadEndedError(SQLITE_INTERRUPT, sqlite3_errstr(SQLITE_INTERRUPT));
  }
  if (auto found = cache_.find(std::string(sql)); found != cache_.end() && !found->second.empty()) {
    sqlite3_stmt* statement = found->second.back();
    found->second.pop_back();
    --cached_;
    return Statement(db_, statement, this, found->first);
  }
  Statement fresh(db_, sql);
  return Statement(db_, std::exchange(fresh.stmt_, nullptr), this, std::string(sql));
}

int64_t Connection::execute(std::string_view sql, std::initializer_list<SqlValue> params) {
  return execute(sql, std::vector<SqlValue>(params));
}

int64_t Connection::execute(std::string_view sql, const std::vector<SqlValue>& params) {
  Statement s = prepare(sql);
  s.bindAll(params);
  s.run();
  return sqlite3_changes64(db_);
}

std::vector<RawRow> Connection::select(std::string_view sql, const std::vector<SqlValue>& params) {
  Statement s = prepare(sql);
  s.bindAll(params);
  std::vector<RawRow> rows;
  while (s.step()) {
    RawRow row;
    for (int i = 0; i < s.columnCount(); ++i) row.add(std::string(s.columnName(i)), s.column(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool Connection::withoutWaiting(const std::function<void()>& f) {
  const int usual = busyTimeoutMs_;
  setBusyTimeout(0);
  try {
    f();
  } catch (const SqliteError& e) {
    setBusyTimeout(usual);
    if ((e.code() & 0xff) == SQLITE_BUSY) return false;
    throw;
  }
  setBusyTimeout(usual);
  return true;
}

void Connection::endReadsWhen(const std::atomic<bool>& ended) {
  // How many of SQLite's steps go between two looks at `ended`: a look is a load, and a
  // thousand steps take a few microseconds.
  constexpr int kStepsBetweenLooks = 1000;
  sqlite3_progress_handler(
      db_, kStepsBetweenLooks,
      [](void* flag) -> int { return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed); },
      const_cast<std::atomic<bool>*>(&ended));
  ended_ = &ended;
}

void Connection::interrupt() { sqlite3_interrupt(db_); }

void Connection::setBusyTimeout(int milliseconds) {
  sqlite3_busy_timeout(db_, milliseconds);
  busyTimeoutMs_ = milliseconds;
}

bool Connection::inTransaction() const { return !sqlite3_get_autocommit(db_); }

std::filesystem::path Connection::file() const { return sqlite3_db_filename(db_, "main"); }

int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int Connection::userVersion() {
  Statement s = prepare("PRAGMA user_version;");
  s.step();
  return static_cast<int>(std::get<int64_t>(s.column(0)));
}

void Connection::setUserVersion(int version) {
  // A pragma takes no bound parameters; the value is an int, never outside text.
  execute("PRAGMA user_version = " + std::to_string(version) + ";");
}

void Connection::onRowChange(std::function<void(const RowChange&)> listener) { rowChange_ = std::move(listener); }

// The outermost level takes the write lock at once (BEGIN IMMEDIATE): a deferred transaction
// that reads first and then writes gets SQLITE_BUSY without waiting when another process holds
// the lock, where the busy timeout can wait for it instead.
void Connection::beginLevel() {
  if (depth_ == 0) {
    execute("BEGIN IMMEDIATE;");
  } else {
    execute("SAVEPOINT kalvex_" + std::to_string(depth_ + 1) + ";");
  }
  ++depth_;
  if (observer_) observer_->onBegin(depth_);
}

void Connection::commitLevel() {
  if (depth_ == 0 || sqlite3_get_autocommit(db_)) {
    // SQLite already rolled the whole transaction back (an I/O error, a full disk, an interrupt).
    closeLevels(0);
    throw SqliteError(SQLITE_ABORT, "The transaction was rolled back before it could be committed");
  }
  try {
    execute(depth_ == 1 ? std::string("COMMIT;") : "RELEASE kalvex_" + std::to_string(depth_) + ";");
  } catch (...) {
    // A refused COMMIT leaves the transaction open in SQLite; nothing of it may reach the file
    // later by riding on another commit, so all of it goes now and the caller hears of it.
    if (depth_ == 1) {
      try {
        execute("ROLLBACK;");
      } catch (...) {
      }
      closeLevels(0);
    } else if (sqlite3_get_autocommit(db_)) {
      closeLevels(0);
    }
    throw;
  }
  closeLevel(true);
}

void Connection::rollbackLevel() {
  if (depth_ == 0) return;
  if (sqlite3_get_autocommit(db_)) {
    closeLevels(0);
    return;
  }
  try {
    if (depth_ == 1) {
      execute("ROLLBACK;");
    } else {
      std::string name = "kalvex_" + std::to_string(depth_);
      execute("ROLLBACK TO " + name + ";");
      execute("RELEASE " + name + ";");
    }
  } catch (...) {
    // Nothing to throw from a rollback; what matters is that the depth follows SQLite's state.
  }
  if (sqlite3_get_autocommit(db_)) {
    closeLevels(0);
  } else {
    closeLevel(false);
  }
}

void Connection::closeLevel(bool committed) {
  --depth_;
  if (observer_) observer_->onEnd(depth_ + 1, committed);
}

void Connection::closeLevels(int depth) {
  while (depth_ > depth) closeLevel(false);
}

}  // namespace kalvex::database
