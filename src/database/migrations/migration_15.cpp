/*
 * Copies each format's content file from "<id>.<ext>" to "<id>.trovel" and queues the old file for
 * deletion after commit. If the upgrade fails, the old file stays in place.
 */
#include "database/migrations/migration_15.h"

#include <filesystem>

#include "database/content_files.h"

namespace kalvex::database {

void Migration15::run() {
  namespace fs = std::filesystem;
  auto rows = m_.sql().select("SELECT * FROM moor_formats");
  for (const auto& row : rows) {
    auto id = row.text("id"), ext = row.text("ext");
    // Rows without an id or extension, and rows whose old file is absent, are skipped.
    if (!id || !ext) continue;
    fs::path old = m_.formatsDirectory() + std::string(safeFileSegment(*id + "." + *ext, "the content file name"));
    if (!fs::exists(old)) continue;
    fs::path current = m_.formatsDirectory() + std::string(safeFileSegment(*id + ".trovel", "the content file name"));
    // Overwriting replaces any copy left by an earlier run.
    fs::copy_file(old, current, fs::copy_options::overwrite_existing);
    m_.deleteAfterCommit.push_back(old);
  }
}

}  // namespace kalvex::database
