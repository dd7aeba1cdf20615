/*
 * Turns a std::shared_future into a loop future: a detached thread blocks on get() and then posts
 * the outcome, either the failure or true, to the executor, so the loop future completes on the
 * loop.
 */
#include "server/assets/off_loop_wait.h"

#include <thread>

namespace kalvex::server {

LoopFuture<bool> waitOffLoop(asio::any_io_executor executor, std::shared_future<void> future) {
  LoopFuture<bool> result;
  std::thread([executor, future, result]() mutable {
    std::exception_ptr failure;
    try {
      future.get();
    } catch (...) {
      failure = std::current_exception();
    }
    asio::post(executor, [result, failure]() mutable {
      if (failure) {
        result.setError(failure);
      } else {
        result.setValue(true);
      }
    });
  }).detach();
  return result;
}

}  // namespace kalvex::server
