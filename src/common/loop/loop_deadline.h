// Waiting for a loop future with a time limit.
//
//   std::optional<bool> open = co_await waitWithin(gate, std::chrono::seconds(30));
//
// Gives the future's value, raises its failure, or gives nothing when the limit ran out first.
// A future that never completes keeps one small waiter alive; the caller is resumed either way.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "common/loop/loop_future.h"

namespace kalvex::server {

namespace deadline_detail {

template <class T>
Task<void> relay(LoopFuture<T> future, LoopFuture<std::optional<T>> outcome,
                 std::shared_ptr<asio::steady_timer> timer) {
  std::exception_ptr failure;
  try {
    T value = co_await future.get();
    outcome.setValue(std::optional<T>(std::move(value)));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) outcome.setError(failure);
  timer->cancel();
}

// Built outside any coroutine body (GCC 12 mishandles closures built inside one).
template <class T>
void arm(asio::any_io_executor executor, LoopFuture<T> future, LoopFuture<std::optional<T>> outcome,
         std::chrono::milliseconds limit) {
  auto timer = std::make_shared<asio::steady_timer>(executor, limit);
  timer->async_wait([outcome, timer](boost::system::error_code error) mutable {
    if (!error) outcome.setValue(std::nullopt);
  });
  asio::co_spawn(executor, relay(std::move(future), outcome, timer), asio::detached);
}

}  // namespace deadline_detail

template <class T>
Task<std::optional<T>> waitWithin(LoopFuture<T> future, std::chrono::milliseconds limit) {
  if (future.done()) co_return std::optional<T>(future.value());
  LoopFuture<std::optional<T>> outcome;
  deadline_detail::arm(co_await asio::this_coro::executor, std::move(future), outcome, limit);
  std::optional<T> result = co_await outcome.get();
  co_return result;
}

}  // namespace kalvex::server
