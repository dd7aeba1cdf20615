// FormatsDatabaseFacade: creates and deletes formats with everything that hangs on them (their
// fragment or file row, content file and cache entries, metric entry, analysis, websites and
// tags). The static operations let other facades cascade through them.
#pragma once

#include <string>
#include <string_view>

#include "core/model/format.h"
#include "database/database.h"
#include "facades/content/formats_cache.h"

namespace kalvex::storage {

class FormatsDatabaseFacade {
 public:
  FormatsDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}

  // The one content cache of the process.
  static FormatsCache& cache();
  // The setting that bounds the content kept in memory (bytes of each kind).
  static void setContentCacheBudget(size_t bytes);

  // Refuses a format with both a file and a fragment, or neither, before anything is written.
  static core::Format staticCreate(database::Database& db, const core::Format& format, std::string_view mode);
  // The same without packaging the new format: its row as stored at first.
  static database::MoorFormat storeNew(database::Database& db, const core::Format& format, std::string_view mode);
  // True on every path that does not fail, an identifier without a row included.
  static bool staticDelete(database::Database& db, const std::string& id, std::string_view mode);

  core::Format create(const core::Format& format) { return staticCreate(db_, format, mode_); }

 private:
  database::Database& db_;
  std::string mode_;
};

}  // namespace kalvex::storage
