// A few places at once for the coroutines of one loop: the others wait their turn, in the order
// they came, and a place left is handed straight to the first of them. For work that holds
// something scarce while it waits for a thread (a view of the store holds its connections).
// Only on the loop.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include "common/loop/loop_future.h"

namespace kalvex::server {

class LoopGate {
  struct State {
    size_t places;
    size_t taken = 0;
    std::deque<LoopFuture<bool>> waiting;
  };

 public:
  explicit LoopGate(size_t places) : state_(std::make_shared<State>(State{places})) {}

  // A place, held while the pass lives.
  class Pass {
   public:
    Pass() = default;
    Pass(Pass&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Pass& operator=(Pass&& other) noexcept {
      if (this != &other) {
        leave();
        state_ = std::exchange(other.state_, nullptr);
      }
      return *this;
    }
    ~Pass() { leave(); }

   private:
    friend class LoopGate;
    explicit Pass(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void leave() {
      if (!state_) return;
      auto state = std::exchange(state_, nullptr);
      if (state->waiting.empty()) {
        --state->taken;
        return;
      }
      LoopFuture<bool> next = std::move(state->waiting.front());
      state->waiting.pop_front();
      next.setValue(true);  // the place goes to it as it is
    }
    std::shared_ptr<State> state_;
  };

  // At once while a place is free and nobody waits; else once one is handed on.
  Task<Pass> enter() {
    auto state = state_;
    if (state->taken < state->places && state->waiting.empty()) {
      ++state->taken;
      co_return Pass(state);
    }
    LoopFuture<bool> turn;
    state->waiting.push_back(turn);
    co_await turn.get();
    co_return Pass(state);
  }

  size_t taken() const { return state_->taken; }
  size_t waiting() const { return state_->waiting.size(); }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kalvex::server
