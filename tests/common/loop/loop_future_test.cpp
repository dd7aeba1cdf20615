/*
 * Checks that spawnInto runs a Task on the loop and settles the given LoopFuture, so that get()
 * yields 7 or rethrows the runtime_error the task threw.
 */
#include "common/loop/loop_future.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "server/support/loop_thread.h"

namespace kalvex::server {
namespace {

Task<int> seven() { co_return 7; }
Task<int> failing() {
  throw std::runtime_error("no value");
  co_return 0;
}

TEST(LoopFuture, SpawnIntoSettlesTheFutureWithTheValueOrTheFailure) {
  testing::LoopThread loop;
  const LoopFuture<int> value, failure;
  // spawnInto is called inside loop.call, on the loop's own thread.
  loop.call([&] {
    spawnInto(loop.io(), value, seven);
    spawnInto(loop.io(), failure, failing);
    return 0;
  });
  EXPECT_EQ(loop.run(value.get()), 7);
  EXPECT_THROW(loop.run(failure.get()), std::runtime_error);
}

}  // namespace
}  // namespace kalvex::server
