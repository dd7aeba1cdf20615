// What this process's work meets once the store's close has begun (at the stop): every use of the
// store is refused, and a read still under way is interrupted. Both are work the stop ended
// (common/ended_by_stop.h), not failures of the store.
#pragma once

#include <stdexcept>
#include <string>

#include "common/ended_by_stop.h"
#include "database/sqlite_error.h"

namespace kalvex::database {

// A use of the store asked for after its close began.
class StoreClosedError : public std::runtime_error, public EndedByStop {
 public:
  StoreClosedError() : std::runtime_error("The store is closed") {}
};

// A statement of this process's own reads that the close interrupted (SQLITE_INTERRUPT): SQLite's
// code and words are kept, as for its other failures.
class ReadEndedError : public SqliteError, public EndedByStop {
 public:
  ReadEndedError(int code, const std::string& message) : SqliteError(code, message) {}
};

}  // namespace kalvex::database
