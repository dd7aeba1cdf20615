// A write refused because the disk is full: SQLite's SQLITE_FULL (a full disk, or the store's
// page limit) or an I/O error of ENOSPC / EDQUOT, or ENOSPC / EDQUOT writing a file beside the
// store. Nothing of the write was kept; the caller may try again once there is space.
// Answered 507 with a message that says so.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/answered_failure.h"

namespace kalvex::database {

class DiskFullError : public std::runtime_error, public AnsweredFailure {
 public:
  // `cause`: what was refused, for the log (a path, SQLite's text); the answer does not carry it.
  explicit DiskFullError(const std::string& cause);
};

// Whether an SQLite result code or an errno value means that the disk is full. SQLite calls only
// ENOSPC on a write SQLITE_FULL; a write refused by the user's quota (EDQUOT), or ENOSPC met
// growing a file or its shared memory, comes as an I/O error whose cause is the errno of that
// call (`systemError`).
bool isSqliteDiskFull(int code, int systemError = 0);
bool isErrnoDiskFull(int error);

// How many DiskFullErrors this thread has raised so far. A write compares it before and after:
// a full disk met inside it stays a full disk however the failure was wrapped on its way out.
uint64_t diskFullRaised();

}  // namespace kalvex::database
