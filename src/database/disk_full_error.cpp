/*
 * Builds the full-disk failure, counting each one per thread so that a write can tell one was
 * raised inside it, and sorts SQLite and errno codes into full disk or not.
 */
#include "database/disk_full_error.h"

#include <sqlite3.h>

#include <cerrno>

namespace kalvex::database {

namespace {
thread_local uint64_t raised = 0;
}  // namespace

DiskFullError::DiskFullError(const std::string& cause)
    : std::runtime_error("The disk is full: " + cause),
      AnsweredFailure(507, std::string("The disk is full: nothing was stored. Free some space, then try again.")) {
  ++raised;
}

bool isSqliteDiskFull(int code, int systemError) {
  // Masking to the low byte folds SQLite's extended result codes into their primary code.
  return (code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && isErrnoDiskFull(systemError));
}

bool isErrnoDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

uint64_t diskFullRaised() { return raised; }

}  // namespace kalvex::database
