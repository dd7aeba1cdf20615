// One background thread that runs jobs one at a time, in the order given, and hands each
// outcome back to the service loop as a LoopFuture. For work too slow for the loop (parsing,
// comparing, running a model) that must not run twice at once.
//
// run() is called on the loop. A job runs on the worker thread: it must touch only what it was
// given and what only the worker touches. A job that throws fails its future.
//
// The next job starts only once the loop has taken the outcome before it: a worker faster than
// what the loop does with its outcomes would otherwise fill the loop's queue with them, and
// every other request (a health probe) would wait behind all of that work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "common/loop/loop_future.h"

namespace kalvex::server {

class SerialWorker {
 public:
  explicit SerialWorker(asio::any_io_executor loop) : loop_(std::move(loop)) {}
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  // Waits for the job under way and those queued (without waiting for the loop any more).
  ~SerialWorker() {
    {
      std::lock_guard lock(gate_->mutex);
      gate_->stopping = true;
    }
    gate_->taken.notify_all();
    pool_.join();
  }

  // On the loop: no job is queued or running, and every outcome has been taken, so a job run on
  // the loop now meets none of the worker's.
  bool idle() const { return gate_->outstanding == 0; }

  template <class Job>
  LoopFuture<std::invoke_result_t<Job&>> run(Job job) {
    using T = std::invoke_result_t<Job&>;
    LoopFuture<T> result;
    ++gate_->outstanding;
    asio::post(pool_, [loop = loop_, gate = gate_, result, job = std::move(job)]() mutable {
      std::optional<T> value;
      std::exception_ptr failure;
      try {
        value.emplace(job());
      } catch (...) {
        failure = std::current_exception();
      }
      const uint64_t ticket = ++gate->sent;  // only this thread counts what it sends
      asio::post(loop, [result, gate, ticket, value = std::move(value), failure]() mutable {
        --gate->outstanding;
        if (failure) {
          result.setError(failure);
        } else {
          result.setValue(std::move(*value));
        }
        {
          std::lock_guard lock(gate->mutex);
          gate->takenUpTo = ticket;
        }
        gate->taken.notify_all();
      });
      std::unique_lock lock(gate->mutex);
      gate->taken.wait(lock, [&] { return gate->takenUpTo >= ticket || gate->stopping; });
    });
    return result;
  }

 private:
  // Shared with the outcomes on their way to the loop, which may outlive the worker.
  struct Gate {
    std::mutex mutex;
    std::condition_variable taken;
    uint64_t sent = 0;
    uint64_t takenUpTo = 0;
    bool stopping = false;
    size_t outstanding = 0;  // jobs whose outcome the loop has not taken; touched on the loop only
  };

  asio::any_io_executor loop_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  asio::thread_pool pool_{1};
};

}  // namespace kalvex::server
