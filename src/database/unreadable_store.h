// A store that cannot be read: the store file is not a database (another program's file, a
// damaged copy), a file SQLite keeps beside it is something it cannot open (a folder where its
// log belongs), or a newer version of the program wrote it. The open stops naming the file and
// what the user can do; a damaged page met later, by a request, is answered and logged the same
// way. Nothing is moved, rewritten or deleted, so the user decides what happens to it.
#pragma once

#include <filesystem>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/answered_failure.h"
#include "database/sqlite_error.h"

struct sqlite3;

namespace kalvex::database {

class UnreadableStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A store found damaged while the service runs: a statement met SQLITE_CORRUPT (a malformed page)
// or SQLITE_NOTADB after the start, which reads only the store's first pages. Answered 500 with a
// text that names the file and says it is damaged; nothing is changed. `what()` keeps SQLite's
// own words, as for its other failures.
class DamagedStoreError : public SqliteError, public AnsweredFailure {
 public:
  DamagedStoreError(int code, const std::string& message, const std::filesystem::path& store);
  const std::filesystem::path& store() const { return store_; }

 private:
  std::filesystem::path store_;
};

// Whether SQLite's result code says that the store's file is damaged or not a store.
bool isDamagedStore(int code);

// The failure of an SQLite call on `db`: DamagedStoreError when the code says the store is
// damaged, with the file named and the way out in the log once per store per run (except on a
// thread that is opening the store: the open's own message says it); ReadEndedError for a
// statement the store's close interrupted; SqliteError otherwise.
[[noreturn]] void throwSqliteError(sqlite3* db, int code, const std::string& message);

// Kept alive on the thread that opens the store while it opens.
class OpeningStore {
 public:
  OpeningStore();
  ~OpeningStore();
  OpeningStore(const OpeningStore&) = delete;
  OpeningStore& operator=(const OpeningStore&) = delete;
};

// `error`, met while opening `store`, in the user's form (an UnreadableStoreError) when SQLite
// says that the store or a file beside it cannot be read, or the store is of a newer version; as
// it is otherwise (a lock, a full disk).
std::exception_ptr explainedOpenError(std::exception_ptr error, const std::filesystem::path& store);

}  // namespace kalvex::database
