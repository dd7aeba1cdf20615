/*
 * Wraps one SQLite prepared statement. It is either compiled here from SQL text, or adopted
 * ready-made from a Connection, which takes it back on destruction instead of finalizing it.
 * Callers bind SqlValue parameters, then call step until it returns false and read each row's
 * columns back as SqlValue. Every failing SQLite call becomes an exception carrying SQLite's
 * message, except a full disk, which raises DiskFullError. sqlText, declared in sql_value.h, is
 * defined here too, because it relies on SQLite's own number formatting.
 */
#include "database/statement.h"

#include <sqlite3.h>

#include <cerrno>
#include <utility>

#include "database/connection.h"
#include "database/disk_full_error.h"
#include "database/sqlite_error.h"
#include "database/unreadable_store.h"

namespace kalvex::database {

// Integers use std::to_string and text is returned as is. A blob's bytes are copied unchanged into
// the string, not hex-encoded.
std::string sqlText(const SqlValue& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    // SQLite's "!" flag always keeps a decimal point and a digit after it, so 3.0 comes out as
    // "3.0" rather than "3".
    std::string operator()(double d) const {
      char buf[32];
      sqlite3_snprintf(sizeof buf, buf, "%!.15g", d);
      return buf;
    }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Blob& b) const { return std::string(b.begin(), b.end()); }
  };
  return std::visit(Visitor{}, v);
}

// The explicit byte length means `sql` needs no terminating NUL. Only the first statement in `sql`
// is compiled, because the unused-tail pointer is null. On failure, the SQL text is appended to
// SQLite's message.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(db_, rc, sqlite3_errmsg(db_) + std::string(", SQL: ") + std::string(sql));
}

Statement::Statement(sqlite3* db, sqlite3_stmt* prepared, Connection* owner, std::string sql)
    : db_(db), stmt_(prepared), owner_(owner), sql_(std::move(sql)) {}

// Nulling the source's handle makes the moved-from destructor return at once, so the handle is
// released or finalized exactly once.
Statement::Statement(Statement&& o) noexcept
    : db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)), owner_(o.owner_), sql_(std::move(o.sql_)) {}

Statement::~Statement() {
  if (!stmt_) return;
  // An adopted statement goes back to its connection with its SQL text, which the connection can
  // use to find it again.
  if (owner_) {
    owner_->release(std::move(sql_), stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

// Text and blobs are bound with SQLITE_TRANSIENT, so SQLite copies the bytes and `value` may be
// destroyed right after the call. A bad index, such as 0 or one past the last "?", fails here as
// SqliteError.
Statement& Statement::bind(int index, const SqlValue& value) {
  int rc = std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return sqlite3_bind_null(stmt_, index);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return sqlite3_bind_int64(stmt_, index, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return sqlite3_bind_double(stmt_, index, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
          return sqlite3_bind_blob64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT);
        }
      },
      value);
  if (rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(db_));
  return *this;
}

Statement& Statement::bindAll(std::span<const SqlValue> values) {
  // SQLite numbers parameters from 1, so {a, b} binds a to ?1 and b to ?2. If one bind throws, the
  // bindings already made stay in place.
  for (size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

bool Statement::step() {
  // Which system call failed within this step, if any: SQLite reports a write refused by the
  // user's quota as a plain I/O error, and keeps its cause (sqlite3_system_errno) only for a
  // failure inside a statement, not for one of its commit, where the log is written.
  errno = 0;
  int rc = sqlite3_step(stmt_);
  // errno is read straight after the step, before any other call can overwrite it.
  const int systemError = errno;
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // A full disk (or the store's page limit) is no fault of the statement: the caller may retry.
  if (isSqliteDiskFull(rc, systemError)) throw DiskFullError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  throwSqliteError(db_, rc, sqlite3_errmsg(db_));
}

void Statement::run() {
  // Any rows the statement yields are stepped over and dropped.
  while (step()) {
  }
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::columnName(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  // SQLite returns null for a bad index or when out of memory, and both become an empty view.
  return name ? std::string_view(name) : std::string_view();
}

bool Statement::columnIsText(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_TEXT; }

SqlValue Statement::column(int index) const {
  // The stored type picks the alternative, so an INTEGER column comes back as int64_t even if it
  // was declared otherwise.
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      // The length is taken after the text pointer, as SQLite requires, and embedded NUL bytes are
      // kept.
      return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
    }
    case SQLITE_BLOB: {
      auto p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, index));
      // A zero-length blob yields a null pointer, and the empty range gives an empty Blob.
      return Blob(p, p + sqlite3_column_bytes(stmt_, index));
    }
    default:
      // Reached for SQLITE_NULL.
      return std::monostate{};
  }
}

}  // namespace kalvex::database
