#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kalvex {

namespace {
constexpr uintptr_t kHugePage = 2u * 1024 * 1024;
}  // namespace

void adviseHugePages(void* data, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last <= first) return;
  // A refusal (no huge pages here) only leaves the default pages.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace kalvex
