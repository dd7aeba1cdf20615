#include "common/spread_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvex {
namespace {

// A piece that fails does not stop the others, and the caller gets the failure of the first
// failing piece by index, whichever thread met it first.
TEST(SpreadWorkOrThrow, RunsEveryPieceThenRaisesTheFirstFailureByIndex) {
  constexpr size_t kPieces = 64;
  std::vector<std::atomic<int>> runs(kPieces);
  try {
    spreadWorkOrThrow(kPieces, 3, [&](size_t i) {
      ++runs[i];
      if (i == 41 || i == 7) throw std::runtime_error("piece " + std::to_string(i));
    });
    FAIL() << "no failure was raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "piece 7");
  }
  for (size_t i = 0; i < kPieces; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  spreadWorkOrThrow(0, 3, [](size_t) { FAIL() << "no piece to run"; });
}

}  // namespace
}  // namespace kalvex
