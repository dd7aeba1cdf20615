#include "server/http/freed_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <spdlog/spdlog.h>

namespace kalvex::server {

namespace {

std::atomic<bool> pending{false};
std::atomic<size_t> releases{0};
std::atomic<size_t> transientSinceTrim{0};

// Clears the pending mark however the wait ends, also when its loop is destroyed first.
struct PendingMark {
  ~PendingMark() { clear(); }
  void clear() { pending = false; }
};

size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Trims run on a thread of their own: giving back a large heap takes tens of milliseconds, and
// seconds on a loaded machine, while the loop goes on serving. One trim at a time; the pending
// mark goes when it is done.
asio::thread_pool& trimThread() {
  static asio::thread_pool thread(1);
  return thread;
}

}  // namespace

size_t releaseFreedMemoryNow() {
  const size_t before = residentBytes();
  const auto start = std::chrono::steady_clock::now();
  malloc_trim(0);
  ++releases;
  const size_t after = residentBytes();
  const size_t freed = before > after ? before - after : 0;
  spdlog::debug("Returned {} KiB of freed memory in {:.1f} ms", freed / 1024,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  return freed;
}

size_t freedMemoryReleases() { return releases; }

void freeBesideLoop(std::shared_ptr<const void> held) {
  if (held) asio::post(trimThread(), [held = std::move(held)]() mutable { held.reset(); });
}

void releaseFreedMemoryLater(const asio::any_io_executor& executor, size_t bytes) {
  if (bytes == 0 || (transientSinceTrim += bytes) < kLargeTransientBytes || pending.exchange(true)) return;
  auto timer = std::make_shared<asio::steady_timer>(executor, kFreedMemoryDelay);
  timer->async_wait([timer, mark = std::make_shared<PendingMark>()](const beast::error_code& ec) mutable {
    if (ec) return;
    asio::post(trimThread(), [mark = std::move(mark)] {
      // From here on a transient counts towards the next trim.
      transientSinceTrim = 0;
      mark->clear();
      releaseFreedMemoryNow();
    });
  });
}

}  // namespace kalvex::server
