#include "database/connection.h"

#include <sqlite3.h>

#include <utility>

#include "database/sqlite_error.h"

namespace kalvex::database {

Connection::Connection(const std::filesystem::path& file) {
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(rc, message + ", path: " + file.string());
  }
  sqlite3_update_hook(db_, &Connection::updateHook, this);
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

void Connection::updateHook(void* self, int, const char*, const char* table, long long) {
  auto* c = static_cast<Connection*>(self);
  if (c->rowChange_) c->rowChange_(table);
}

Statement Connection::prepare(std::string_view sql) {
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
    for (int i = 0; i < s.columnCount(); ++i) row.add(s.columnName(i), s.column(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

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

void Connection::onRowChange(std::function<void(std::string_view)> listener) { rowChange_ = std::move(listener); }

void Connection::beginLevel() {
  execute("SAVEPOINT kalvex_" + std::to_string(depth_ + 1) + ";");
  ++depth_;
  if (observer_) observer_->onBegin(depth_);
}

void Connection::commitLevel() {
  execute("RELEASE kalvex_" + std::to_string(depth_) + ";");
  --depth_;
  if (observer_) observer_->onEnd(depth_ + 1, true);
}

void Connection::rollbackLevel() {
  std::string name = "kalvex_" + std::to_string(depth_);
  --depth_;
  try {
    execute("ROLLBACK TO " + name + ";");
    execute("RELEASE " + name + ";");
  } catch (...) {
    // The savepoint is gone when SQLite already rolled the whole transaction back.
  }
  if (observer_) observer_->onEnd(depth_ + 1, false);
}

}  // namespace kalvex::database
