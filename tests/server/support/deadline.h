// Waits in tests end with a message instead of hanging until the runner's time-out.
#pragma once

#include <chrono>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace kalvex::server::testing {

inline constexpr std::chrono::seconds kTestDeadline{60};

// The future's value, or a failure naming what did not finish in time. The message is also
// written at once: what the abandoned work does afterwards may bring the test down.
template <class Future>
decltype(auto) waitWithin(Future&& future, std::string_view what, std::chrono::seconds deadline = kTestDeadline) {
  // A deferred future runs on this thread when read: nothing to wait for.
  if (future.wait_for(deadline) == std::future_status::timeout) {
    const std::string message =
        std::string(what) + " did not finish within " + std::to_string(deadline.count()) + " s";
    std::fprintf(stderr, "%s\n", message.c_str());
    throw std::runtime_error(message);
  }
  return future.get();
}

// Polls `done` every `every` until it holds or the deadline passes: for work a test does not
// await, which a busy machine may stretch far past its usual time. Whether it held.
template <class F>
bool pollUntil(F done, std::chrono::milliseconds every, std::chrono::seconds deadline = kTestDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace kalvex::server::testing
