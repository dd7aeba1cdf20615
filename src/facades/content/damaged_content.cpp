/*
 * Logs each damaged content file at most once per process, keyed by its path.
 */
#include "facades/content/damaged_content.h"

#include <mutex>
#include <unordered_set>

#include <spdlog/spdlog.h>

namespace kalvex::storage {

void warnDamagedContent(const std::string& assetId, const DamagedContentError& damaged) {
  static std::mutex lock;
  static std::unordered_set<std::string> told;
  {
    std::lock_guard hold(lock);
    // The lock covers only the set; a path already in it returns silently, and the warning itself
    // is written outside the lock.
    if (!told.insert(damaged.path()).second) return;
  }
  spdlog::warn(
      "Asset {} is left out of the asset listings: its content file {} is damaged (missing, empty or not readable "
      "gzip). The file is kept as it is; the asset's own routes answer that it is damaged.",
      assetId, damaged.path());
}

}  // namespace kalvex::storage
