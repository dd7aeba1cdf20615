// The tables every packaged record (an asset, a format, a tag, a website) is built from, read
// whole at once: into the loop's read pass, or side by side on a view of the store (side_readers.h)
// for threads packaging off the loop.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "database/database.h"

namespace kalvex::storage {

struct SourceRows {
  static const std::vector<std::string_view>& tableNames();
  // Only inside a read pass (Database::readWhole).
  static void readWhole(database::Database& db);
  // Any thread; the view's connections are this call's while it runs.
  static std::unique_ptr<database::TableReadCache> readTogether(const database::Database& db,
                                                                database::SideReaders::View& view);
};

}  // namespace kalvex::storage
