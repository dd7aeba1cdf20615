// Work spread over a few threads of its own for the length of one call: the calling thread takes
// its share and returns once every piece is done.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kalvex {

// How many threads a long piece of work takes beside its caller: half the machine, at most four,
// so that the loop and the store's own threads keep their cores. Read once: the count of cores is
// read from a file each time it is asked for.
inline unsigned sideHelpers() {
  static const unsigned helpers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  return helpers;
}

// Calls work(i) once for every i in [0, count), on the calling thread and up to `helpers` more
// (fewer when there are few pieces or a thread cannot be started), in no set order. `work` must
// not throw: catch inside and record the failure with the piece.
template <class F>
void spreadWork(size_t count, unsigned helpers, F&& work) {
  std::atomic<size_t> next{0};
  auto take = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  };
  std::vector<std::thread> threads;
  const size_t wanted = std::min<size_t>(helpers, count > 0 ? count - 1 : 0);
  threads.reserve(wanted);
  for (size_t t = 0; t < wanted; ++t) {
    try {
      threads.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // the threads started so far and this one share the rest
    }
  }
  take();
  for (auto& thread : threads) thread.join();
}

// spreadWork for work that may throw: every piece runs, then the failure of the first piece that
// failed (by index, whichever thread saw it first) is raised on the calling thread.
template <class F>
void spreadWorkOrThrow(size_t count, unsigned helpers, F&& work) {
  std::vector<std::exception_ptr> failures(count);
  spreadWork(count, helpers, [&](size_t i) {
    try {
      work(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace kalvex
