// Runs a coroutine on a test loop with a deadline, so a stuck bus fails the test instead of
// hanging it.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "server/support/loop_thread.h"

namespace kalvex::testing {

// Nothing on success, else the failure's text ("timed out" when it did not finish in time).
inline std::optional<std::string> failureOf(server::testing::LoopThread& loop, server::Task<void> task,
                                            std::chrono::seconds deadline = std::chrono::seconds(10)) {
  auto done = server::asio::co_spawn(loop.io(), std::move(task), server::asio::use_future);
  if (done.wait_for(deadline) != std::future_status::ready) return "timed out";
  try {
    done.get();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace kalvex::testing
