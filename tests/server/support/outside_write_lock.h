// Another program's write lock on a store, as an sqlite3 session or a backup tool holds it: a
// connection of its own that has begun a write transaction, rolled back when this goes.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace kalvex::server::testing {

class OutsideWriteLock {
 public:
  explicit OutsideWriteLock(const std::filesystem::path& store) {
    if (sqlite3_open_v2(store.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "no write lock on " << store << ": " << sqlite3_errmsg(db_);
    }
  }
  ~OutsideWriteLock() {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  OutsideWriteLock(const OutsideWriteLock&) = delete;
  OutsideWriteLock& operator=(const OutsideWriteLock&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kalvex::server::testing
