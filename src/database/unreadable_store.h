// A store that SQLite cannot read: the store file is not a database (another program's file,
// a damaged copy), or a file SQLite keeps beside it is something it cannot open (a folder where
// its log belongs). The open stops naming the file and what the user can do; nothing is moved,
// rewritten or deleted, so the user decides what happens to it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "database/sqlite_error.h"

namespace kalvex::database {

class UnreadableStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's form of `error`, met while opening `store`, when it says that the store or a file
// beside it cannot be read; nothing when it says something else (a lock, a full disk).
std::optional<UnreadableStoreError> unreadableStore(const SqliteError& error, const std::filesystem::path& store);

}  // namespace kalvex::database
