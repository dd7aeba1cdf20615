/*
 * Exercises waitWithin on a LoopFuture. An already settled future yields its value at once, and
 * one settled later by a timer yields its value or rethrows its failure. One not settled within
 * the limit yields nullopt without waiting for it to settle.
 */
#include "common/loop/loop_deadline.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "server/support/loop_thread.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;

// Outside the coroutine: GCC 12 mishandles closures built inside one.
void settleAfter(asio::any_io_executor executor, LoopFuture<int> future, bool fail, std::chrono::milliseconds after) {
  // The timer is shared and captured by its own handler, so it outlives this function until it
  // fires.
  auto timer = std::make_shared<asio::steady_timer>(executor, after);
  timer->async_wait([future, fail, timer](boost::system::error_code) mutable {
    if (fail) {
      future.setError(std::make_exception_ptr(std::runtime_error("failed")));
    } else {
      future.setValue(7);
    }
  });
}

Task<std::optional<int>> settleLater(LoopFuture<int> future, bool fail, std::chrono::milliseconds after,
                                     std::chrono::milliseconds limit) {
  settleAfter(co_await asio::this_coro::executor, future, fail, after);
  std::optional<int> result = co_await waitWithin(future, limit);
  co_return result;
}

TEST(LoopDeadline, GivesTheValueTheFailureOrNothingOnceTheLimitRanOut) {
  testing::LoopThread loop;
  EXPECT_EQ(loop.run(waitWithin(LoopFuture<int>::ready(3), 10ms)), 3) << "a settled future at once";
  EXPECT_EQ(loop.run(settleLater(LoopFuture<int>(), false, 10ms, 5s)), 7);
  EXPECT_THROW(loop.run(settleLater(LoopFuture<int>(), true, 10ms, 5s)), std::runtime_error);
  const auto start = std::chrono::steady_clock::now();
  // The future settles after 10 s but the limit is 50 ms, so the result must be nullopt; the
  // elapsed-time check shows waitWithin returned at the limit rather than after the settle.
  EXPECT_EQ(loop.run(settleLater(LoopFuture<int>(), false, 10s, 50ms)), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace kalvex::server
