// Waiting on the loop for work that completes on another thread (the model loads), without
// blocking the loop: a helper thread waits and posts the outcome back.
#pragma once

#include <future>

#include "common/loop/loop_future.h"

namespace kalvex::server {

// The outcome of `future` as a loop future; the wait runs on its own short-lived thread.
LoopFuture<bool> waitOffLoop(asio::any_io_executor executor, std::shared_future<void> future);

}  // namespace kalvex::server
