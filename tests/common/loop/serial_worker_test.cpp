// The serial worker: outcomes in order, failures carried, the next job held until the loop has
// taken the outcome before it, and a worker whose loop no longer runs still stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "common/loop/serial_worker.h"
#include "server/support/deadline.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;

// Polls until `done` holds; false after two seconds.
template <class F>
bool eventually(F done) {
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(SerialWorker, HandsOutcomesBackInOrderAndStartsTheNextOnlyOnceTheLoopHasTakenOne) {
  asio::io_context loop;  // run by hand below
  auto busy = asio::make_work_guard(loop);  // so that a turn waits for the next handler
  SerialWorker worker(loop.get_executor());
  std::atomic<int> started{0};
  auto first = worker.run([&] { return ++started; });
  auto second = worker.run([&] { return ++started; });
  auto third = worker.run([&]() -> int {
    ++started;
    throw std::runtime_error("no model");
  });
  ASSERT_TRUE(eventually([&] { return started == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(started, 1) << "the second job ran before the loop took the first outcome";

  loop.run_one();
  ASSERT_TRUE(first.done());
  EXPECT_EQ(first.value(), 1);
  ASSERT_TRUE(eventually([&] { return started == 2; }));
  for (int turns = 0; !third.done() && turns < 100; ++turns) loop.run_one_for(20ms);
  ASSERT_TRUE(second.done() && third.done());
  EXPECT_EQ(second.value(), 2);
  EXPECT_TRUE(third.failed());
}

TEST(SerialWorker, StopsWhileItsOutcomeWaitsForALoopThatNoLongerRuns) {
  auto loop = std::make_shared<asio::io_context>();
  auto worker = std::make_shared<SerialWorker>(loop->get_executor());
  std::atomic<int> ran{0};
  worker->run([&] { return ++ran; });
  worker->run([&] { return ++ran; });
  ASSERT_TRUE(eventually([&] { return ran == 1; }));
  // Released on another thread: a hang fails the wait below instead of the whole run.
  auto stopped = std::async(std::launch::async, [last = std::move(worker)]() mutable {
    last.reset();
    return true;
  });
  EXPECT_TRUE(testing::waitWithin(std::move(stopped), "Stopping the worker", std::chrono::seconds(10)));
  EXPECT_EQ(ran, 2);  // what was queued still ran
}

}  // namespace
}  // namespace kalvex::server
