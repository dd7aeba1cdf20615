/*
 * Keeps one process-wide set of normalized paths under a mutex, with a count of living
 * WrittenPaths: paths are noted only while that count is above zero, and the last destructor
 * empties the set.
 */
#include "database/written_paths.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_set>

namespace kalvex::database {

namespace {

struct Notes {
  std::mutex mutex;
  std::atomic<size_t> living{0};
  std::unordered_set<std::string> paths;
};

Notes& notes() {
  static Notes n;
  return n;
}

}  // namespace

WrittenPaths::WrittenPaths() {
  std::lock_guard hold(notes().mutex);
  ++notes().living;
}

WrittenPaths::~WrittenPaths() {
  std::lock_guard hold(notes().mutex);
  if (--notes().living == 0) notes().paths.clear();
}

bool WrittenPaths::contains(const std::filesystem::path& path) const {
  std::lock_guard hold(notes().mutex);
  return notes().paths.contains(path.lexically_normal().string());
}

void WrittenPaths::note(const std::filesystem::path& path) {
  // Nothing to note, and no lock to take, while no sweep runs.
  if (notes().living == 0) return;
  std::lock_guard hold(notes().mutex);
  // Checked again under the lock, since the last destructor may have emptied the set after the
  // unlocked check.
  if (notes().living == 0) return;
  notes().paths.insert(path.lexically_normal().string());
}

}  // namespace kalvex::database
