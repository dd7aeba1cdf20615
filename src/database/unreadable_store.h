// A store that cannot be read: the store file is not a database (another program's file, a
// damaged copy), a file SQLite keeps beside it is something it cannot open (a folder where its
// log belongs), or a newer version of the program wrote it. The open stops naming the file and what the user can do; nothing is moved,
// rewritten or deleted, so the user decides what happens to it.
#pragma once

#include <filesystem>
#include <exception>
#include <optional>
#include <stdexcept>

#include "database/sqlite_error.h"

namespace kalvex::database {

class UnreadableStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `error`, met while opening `store`, in the user's form (an UnreadableStoreError) when SQLite
// says that the store or a file beside it cannot be read, or the store is of a newer version; as
// it is otherwise (a lock, a full disk).
std::exception_ptr explainedOpenError(std::exception_ptr error, const std::filesystem::path& store);

}  // namespace kalvex::database
