// A service loop on its own thread for tests, with a way to run coroutines on it and wait.
#pragma once

#include <future>
#include <thread>

#include "server/http/asio.h"
#include "server/support/deadline.h"

namespace kalvex::server::testing {

class LoopThread {
 public:
  LoopThread() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
  ~LoopThread() { halt(); }
  // Stops the loop and waits for its thread; what is still queued is neither run nor destroyed.
  void halt() {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }
  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }

  // Runs the coroutine on the loop and waits for its result (failures are rethrown here), at
  // most until the test deadline.
  template <class T>
  T run(Task<T> task) {
    return waitWithin(asio::co_spawn(io_, std::move(task), asio::use_future), "A coroutine on the test loop");
  }
  void run(Task<void> task) {
    waitWithin(asio::co_spawn(io_, std::move(task), asio::use_future), "A coroutine on the test loop");
  }

  // Runs a plain function on the loop and waits, at most until the deadline (a longer one for
  // the work of very large fixtures).
  template <class F>
  auto call(F f, std::chrono::seconds deadline = kTestDeadline) {
    return waitWithin(asio::post(io_, std::packaged_task<decltype(f())()>(std::move(f))), "A call on the test loop",
                      deadline);
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace kalvex::server::testing
