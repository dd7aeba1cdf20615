// One background thread that runs jobs one at a time, in the order given, and hands each
// outcome back to the service loop as a LoopFuture. For work too slow for the loop (parsing,
// comparing) that must not run twice at once.
//
// run() is called on the loop. A job runs on the worker thread: it must touch only what it was
// given and what only the worker touches. A job that throws fails its future.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/loop_future.h"

namespace kalvex::server {

class SerialWorker {
 public:
  explicit SerialWorker(asio::any_io_executor loop) : loop_(std::move(loop)) {}
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  // Waits for the job under way and those queued.
  ~SerialWorker() { pool_.join(); }

  template <class Job>
  LoopFuture<std::invoke_result_t<Job&>> run(Job job) {
    using T = std::invoke_result_t<Job&>;
    LoopFuture<T> result;
    asio::post(pool_, [loop = loop_, result, job = std::move(job)]() mutable {
      std::optional<T> value;
      std::exception_ptr failure;
      try {
        value.emplace(job());
      } catch (...) {
        failure = std::current_exception();
      }
      asio::post(loop, [result, value = std::move(value), failure]() mutable {
        if (failure) {
          result.setError(failure);
        } else {
          result.setValue(std::move(*value));
        }
      });
    });
    return result;
  }

 private:
  asio::any_io_executor loop_;
  asio::thread_pool pool_{1};
};

}  // namespace kalvex::server
