// A small request asked again and again, every few milliseconds, from a thread of its own while
// the probe lives: the longest wait for its answer shows whether the loop was kept from it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "server/support/http_call.h"

namespace kalvex::server::testing {

class HealthProbe {
 public:
  // `request` makes one request and gives its status.
  explicit HealthProbe(std::function<int()> request)
      : request_(std::move(request)), thread_([this] {
          while (!stop_) {
            const auto start = std::chrono::steady_clock::now();
            const int status = request_();
            const auto waited = (std::chrono::steady_clock::now() - start).count();
            if (status != 200) ++failures_;
            if (waited > longest_) longest_ = waited;
            ++answers_;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  // GET "/.well-known/health" on `port`, each answer awaited up to `limit`.
  HealthProbe(unsigned port, std::chrono::seconds limit)
      : HealthProbe([port, limit] { return httpCall(port, "GET", "/.well-known/health", {}, "", limit).status; }) {}
  HealthProbe(const HealthProbe&) = delete;
  HealthProbe& operator=(const HealthProbe&) = delete;
  ~HealthProbe() { stop(); }

  // Stops asking (the request under way is answered first); the longest wait.
  std::chrono::steady_clock::duration stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return longest();
  }
  std::chrono::steady_clock::duration longest() const { return std::chrono::steady_clock::duration(longest_); }
  long answers() const { return answers_; }
  // Answers whose status was not 200.
  long failures() const { return failures_; }

 private:
  std::function<int()> request_;
  std::atomic<bool> stop_{false};
  std::atomic<std::chrono::steady_clock::rep> longest_{0};
  std::atomic<long> answers_{0}, failures_{0};
  std::thread thread_;
};

}  // namespace kalvex::server::testing
