// The choice of the listening port among a fixed block of 100 candidates, so that plug-ins find
// the service by trying the same block: 5323-5422 on Linux, 1000-1099 elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "server/http/asio.h"

namespace kalvex::server {

class AutomatedPort {
 public:
  static constexpr int kCandidateCount = 100;
  static constexpr std::chrono::milliseconds kConnectTimeout{100};

  // The IPv4 loopback address: the host probed and the address bound.
  static const std::string& ipV4();
  // 5323 on Linux, 1000 on every other platform.
  static uint16_t base();
  // base, base + 1, ..., base + 99.
  static std::vector<uint16_t> candidates(uint16_t base = AutomatedPort::base());

  // The free candidates in ascending order, probed in a background thread; the result is
  // delivered on the caller's loop. Never fails for busy ports; empty when none is free.
  static Task<std::vector<uint16_t>> available(std::vector<uint16_t> ports = candidates());

  // Blocking probe, one port after another: a port whose connect succeeds is in use; refused,
  // failed or timed-out connects count as free.
  static std::vector<uint16_t> probe(const std::string& host, const std::vector<uint16_t>& ports,
                                     std::chrono::milliseconds timeout = kConnectTimeout);
};

}  // namespace kalvex::server
