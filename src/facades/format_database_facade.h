// FormatDatabaseFacade: one stored format, read back in full and updated in place. An update
// that changes the extension moves the format between classification metrics.
#pragma once

#include <string>

#include "core/model/format.h"
#include "database/database.h"

namespace kalvex::storage {

class FormatDatabaseFacade {
 public:
  FormatDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Format snapshot(const std::string& id);
  core::Format update(const core::Format& format);

 private:
  database::Database& db_;
  std::string mode_;
};

}  // namespace kalvex::storage
