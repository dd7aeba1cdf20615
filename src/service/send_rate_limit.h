// At most `count` events in any sliding window of `window`: a client cannot flood the desktop.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace kalvex::service {

class SendRateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  SendRateLimit(size_t count, Clock::duration window) : count_(count), window_(window) {}

  // Takes one place if one is free at `now`.
  bool tryTake(Clock::time_point now = Clock::now()) {
    while (!taken_.empty() && now - taken_.front() >= window_) taken_.pop_front();
    if (taken_.size() >= count_) return false;
    taken_.push_back(now);
    return true;
  }

  size_t count() const { return count_; }
  Clock::duration window() const { return window_; }

 private:
  size_t count_;
  Clock::duration window_;
  std::deque<Clock::time_point> taken_;
};

}  // namespace kalvex::service
