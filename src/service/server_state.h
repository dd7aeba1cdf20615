// What boot publishes once on success: the listening port and how long start-up took.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kalvex::service {

struct ServerState {
  uint16_t port = 0;
  std::chrono::microseconds duration{0};

  // "Serving data on port <port>" and "Started in <whole ms>ms", one per line.
  std::string startUpText() const {
    return "Serving data on port " + std::to_string(port) + "\nStarted in " +
           std::to_string(duration.count() / 1000) + "ms";
  }
};

}  // namespace kalvex::service
