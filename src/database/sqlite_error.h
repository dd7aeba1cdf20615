// The failure of an SQLite call: SQLite's result code and its message.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvex::database {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message)
      : std::runtime_error("SqliteException(" + std::to_string(code) + "): " + message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace kalvex::database
