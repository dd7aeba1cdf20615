// A prepared statement with bound parameters. Values never become SQL text.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "database/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kalvex::database {

class Connection;

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  // A statement the connection keeps for reuse: handed back to it, reset, when destroyed.
  Statement(sqlite3* db, sqlite3_stmt* prepared, Connection* owner, std::string sql);
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, in the order of the "?" marks.
  Statement& bind(int index, const SqlValue& value);
  Statement& bindAll(std::span<const SqlValue> values);

  // Runs to the next row: true while a row is at hand, false when done. Errors raise SqliteError.
  bool step();
  // Runs a statement that yields no rows, to its end.
  void run();

  int columnCount() const;
  // Valid while the statement lives and is not prepared again.
  std::string_view columnName(int index) const;
  SqlValue column(int index) const;
  bool columnIsText(int index) const;

 private:
  friend class Connection;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  Connection* owner_ = nullptr;
  std::string sql_;
};

}  // namespace kalvex::database
