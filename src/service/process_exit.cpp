#include "service/process_exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "service/crash_reporter.h"
#include "service/logger.h"

namespace kalvex::service {

namespace {

struct ExitSteps {
  std::mutex lock;
  std::list<std::function<void()>> steps;
};

ExitSteps& exitSteps() {
  static auto* steps = new ExitSteps;  // never destroyed: an exit may come from any thread at any time
  return *steps;
}

struct OrderlyStop {
  std::mutex lock;
  std::function<void(int)> stop;
};

OrderlyStop& orderlyStop() {
  static auto* stop = new OrderlyStop;  // never destroyed, like the steps
  return *stop;
}

}  // namespace

Subscription beforeExit(std::function<void()> step) {
  auto& all = exitSteps();
  std::lock_guard guard(all.lock);
  auto at = all.steps.insert(all.steps.end(), std::move(step));
  return Subscription([at] {
    auto& all = exitSteps();
    std::lock_guard guard(all.lock);
    all.steps.erase(at);
  });
}

void setOrderlyStop(std::function<void(int)> stop) {
  auto& orderly = orderlyStop();
  std::lock_guard guard(orderly.lock);
  orderly.stop = std::move(stop);
}

void stopProcess(int code) {
  static std::atomic<bool> asked{false};
  if (asked.exchange(true)) return;
  std::function<void(int)> stop;
  {
    auto& orderly = orderlyStop();
    std::lock_guard guard(orderly.lock);
    stop = orderly.stop;
  }
  if (!stop) exitProcess(code);
  // A stop that hangs (a loop stuck in a call) still ends the process, as a kill would: nothing
  // acknowledged is lost either way.
  std::thread([code] {
    std::this_thread::sleep_for(kStopLimit);
    logger().warning("The orderly stop did not finish within " + std::to_string(kStopLimit.count()) +
                     " s; ending the process anyway");
    exitProcess(code);
  }).detach();
  try {
    stop(code);
  } catch (const std::exception& e) {
    logger().error("The orderly stop failed", e);
    exitProcess(code);
  }
}

void exitProcess(int code) {
  // A step that ends the process again (or two threads ending it together) runs no step twice.
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true)) {
    std::list<std::function<void()>> steps;
    {
      auto& all = exitSteps();
      std::lock_guard guard(all.lock);
      steps = all.steps;
    }
    for (auto& step : steps) {
      try {
        step();
      } catch (const std::exception& e) {
        logger().error("A step before the exit failed", e);
      }
    }
  }
  std::fflush(stdout);
  logger().fileOutput().waitIdle();
  CrashReporter::instance().waitIdle();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace kalvex::service
