#include "database/unreadable_store.h"

#include <sqlite3.h>

#include <mutex>
#include <set>
#include <string>

#include <spdlog/spdlog.h>

#include "database/migrations/upgrade.h"
#include "database/open_sequence.h"
#include "database/store_closed_error.h"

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

// What the user can do about a file that cannot be read.
std::string wayOut(const fs::path& file) {
  const std::string p = file.string();
  return "Move it aside (mv '" + p + "' '" + p +
         ".unreadable') or put back a backup of the store, then start Kalvex OS again.";
}

UnreadableStoreError explained(const fs::path& file, const std::string& what, const SqliteError& error) {
  return UnreadableStoreError("The file " + file.string() + " " + what + " (SQLite: " + sqlite3_errstr(error.code()) +
                              "). Nothing was changed. " + wayOut(file));
}

std::string damagedText(const fs::path& store, int code) {
  return "The store " + store.string() + " is damaged (SQLite: " + sqlite3_errstr(code) +
         "): what the request needs cannot be read from it. Stop Kalvex OS. " + wayOut(store);
}

thread_local int opening = 0;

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
  if (isDamagedStore(error.code())) return explained(store, "is not a store Kalvex OS can read", error);
  if ((error.code() & 0xff) != SQLITE_CANTOPEN) return std::nullopt;
  // Named when the store's path, or a file SQLite keeps beside it, is not a plain file.
  for (const char* suffix : kStoreFileSuffixes) {
    const fs::path file = store.string() + suffix;
    if (auto kind = notAFile(file)) {
      const std::string where = *suffix ? "beside the store" : "of the store";
      return explained(file, where + " cannot be opened: it is " + *kind + ", not a file", error);
    }
  }
  return std::nullopt;
}

}  // namespace

DamagedStoreError::DamagedStoreError(int code, const std::string& message, const fs::path& store)
    : SqliteError(code, message), AnsweredFailure(500, damagedText(store, code)), store_(store) {}

bool isDamagedStore(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

void throwSqliteError(sqlite3* db, int code, const std::string& message) {
  // The service interrupts statements only when its close ends the reads still under way.
  if ((code & 0xff) == SQLITE_INTERRUPT) throw ReadEndedError(code, message);
  if (!isDamagedStore(code)) throw SqliteError(code, message);
  const char* name = sqlite3_db_filename(db, "main");
  const fs::path store = name ? fs::path(name) : fs::path();
  DamagedStoreError damaged(code, message + ", path: " + store.string(), store);
  if (opening == 0) {
    static std::mutex lock;
    static std::set<fs::path> told;
    bool first;
    {
      std::lock_guard hold(lock);
      first = told.insert(damaged.store()).second;
    }
    // Every request that reads the damaged part fails the same way: said once.
    if (first) spdlog::error(damaged.message());
  }
  throw damaged;
}

OpeningStore::OpeningStore() { ++opening; }
OpeningStore::~OpeningStore() { --opening; }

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
