// A one-shot value that coroutines on the service loop can wait for (a shared future).
//
// Set once with a value or a failure; every waiter, earlier or later, gets the same outcome.
// Single-threaded like the streams: set and wait on the loop (post to it from elsewhere).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/loop/asio.h"

namespace kalvex::server {

template <class T>
class LoopFuture {
 public:
  LoopFuture() : state_(std::make_shared<State>()) {}

  static LoopFuture ready(T value) {
    LoopFuture f;
    f.setValue(std::move(value));
    return f;
  }

  // Later calls after the first set are ignored.
  void setValue(T value) {
    if (done()) return;
    state_->value = std::move(value);
    wake();
  }
  void setError(std::exception_ptr error) {
    if (done()) return;
    state_->error = error;
    wake();
  }

  bool done() const { return state_->value || state_->error; }
  bool failed() const { return static_cast<bool>(state_->error); }
  // The value once set (check done() first).
  const T& value() const {
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
  }

  // Waits for the outcome: the value, or the failure raised.
  Task<T> get() const {
    auto state = state_;
    if (!(state->value || state->error)) co_await waitFor(state);
    if (state->error) std::rethrow_exception(state->error);
    co_return *state->value;
  }
  // The same, moving the value out instead of copying it: for an outcome too large to copy
  // (many megabytes) that has this one waiter only; a later waiter would find it moved from.
  Task<T> take() const {
    auto state = state_;
    if (!(state->value || state->error)) co_await waitFor(state);
    if (state->error) std::rethrow_exception(state->error);
    co_return std::move(*state->value);
  }

 private:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> waiters;
  };
  // Built outside any coroutine body: GCC 12 mishandles closures that are temporaries of a
  // co_await expression.
  struct Registration {
    std::shared_ptr<State> state;
    template <class H>
    void operator()(H handler) const {
      auto executor = asio::get_associated_executor(handler);
      auto held = std::make_shared<H>(std::move(handler));
      state->waiters.push_back([held, executor] { asio::post(executor, [held]() mutable { (*held)(); }); });
    }
  };
  static Task<void> waitFor(std::shared_ptr<State> state) {
    return asio::async_initiate<decltype(asio::use_awaitable), void()>(Registration{std::move(state)},
                                                                        asio::use_awaitable);
  }
  void wake() {
    auto waiters = std::move(state_->waiters);
    state_->waiters.clear();
    for (auto& w : waiters) w();
  }
  std::shared_ptr<State> state_;
};

namespace loop_future_detail {
template <class Target, class Make>
Task<void> settle(Target target, Make make) {
  try {
    auto value = co_await make();
    target.setValue(std::move(value));
  } catch (...) {
    target.setError(std::current_exception());
  }
}
}  // namespace loop_future_detail

// Runs `make`, a function that starts a coroutine (Task<T>), on `executor`'s loop and settles
// `target` with its value or its failure. `target` is a LoopFuture<T>, or anything with the same
// setValue and setError, kept until then; `make` is kept until its coroutine has finished.
template <class Executor, class Target, class Make>
void spawnInto(Executor&& executor, Target target, Make make) {
  asio::co_spawn(std::forward<Executor>(executor), loop_future_detail::settle(std::move(target), std::move(make)),
                 asio::detached);
}

}  // namespace kalvex::server
