/*
 * Chooses between a side view of the store and packaging on the loop. Fewer than
 * kPackagedTogetherFrom rows, an open transaction or a failed sideView each give null, and the
 * last case is logged at debug level.
 */
#include "facades/package/packaged_texts.h"

#include <spdlog/spdlog.h>

namespace kalvex::storage {

std::unique_ptr<database::SideReaders::View> packagingView(database::Database& db, int64_t rows, size_t readers) {
  if (rows < static_cast<int64_t>(kPackagedTogetherFrom)) return nullptr;
  return listingView(db, readers);
}

std::unique_ptr<database::SideReaders::View> listingView(database::Database& db, size_t readers) {
  if (db.connection().inTransaction()) return nullptr;
  try {
    return db.sideView(readers);
  } catch (const std::exception& e) {
    spdlog::debug("The list is packaged on the loop: {}", e.what());
    return nullptr;
  }
}

}  // namespace kalvex::storage
