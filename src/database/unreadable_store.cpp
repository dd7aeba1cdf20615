#include "database/unreadable_store.h"

#include <sqlite3.h>

#include <string>

#include "database/migrations/upgrade.h"
#include "database/open_sequence.h"

namespace kalvex::database {

namespace fs = std::filesystem;

namespace {

// What is at `path` instead of a file, or nothing when it is missing or a plain file.
std::optional<std::string> notAFile(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status) || fs::is_regular_file(status)) return std::nullopt;
  if (fs::is_directory(status)) return "a folder";
  if (fs::is_symlink(status)) return "a link to " + fs::read_symlink(path, ec).string();
  return "not a plain file";
}

UnreadableStoreError explained(const fs::path& file, const std::string& what, const SqliteError& error) {
  const std::string p = file.string();
  return UnreadableStoreError("The file " + p + " " + what + " (SQLite: " + sqlite3_errstr(error.code()) +
                              "). Nothing was changed. Move it aside (mv '" + p + "' '" + p +
                              ".unreadable') or put back a backup of the store, then start Kalvex OS again.");
}

// The upgrade's own sentence, then which file, and the two ways out.
UnreadableStoreError explained(const fs::path& store, const NewerStoreError& error) {
  return UnreadableStoreError(std::string(error.what()) + " The store " + store.string() +
                              " was written by a newer version of Kalvex OS (store version " +
                              std::to_string(error.stored()) + "; this version reads up to " +
                              std::to_string(error.known()) +
                              "). Nothing was changed. Run that newer version of Kalvex OS, or put back a backup of "
                              "the store made by this version, then start Kalvex OS again.");
}

}  // namespace

namespace {

std::optional<UnreadableStoreError> unreadableStore(const SqliteError& error, const fs::path& store) {
  switch (error.code() & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return explained(store, "is not a store Kalvex OS can read", error);
    case SQLITE_CANTOPEN:
      // Named when the store's path, or a file SQLite keeps beside it, is not a plain file.
      for (const char* suffix : kStoreFileSuffixes) {
        const fs::path file = store.string() + suffix;
        if (auto kind = notAFile(file)) {
          const std::string where = *suffix ? "beside the store" : "of the store";
          return explained(file, where + " cannot be opened: it is " + *kind + ", not a file", error);
        }
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::exception_ptr explainedOpenError(std::exception_ptr error, const fs::path& store) {
  try {
    std::rethrow_exception(error);
  } catch (const SqliteError& e) {
    if (auto unreadable = unreadableStore(e, store)) return std::make_exception_ptr(*unreadable);
  } catch (const NewerStoreError& e) {
    return std::make_exception_ptr(explained(store, e));
  } catch (...) {
  }
  return error;
}

}  // namespace kalvex::database
