// Whether the network is reachable: TCP connects to the probe targets, one after another, each
// bounded by a time-out. Unless a setting names others, the targets are three well-known public
// DNS resolvers on port 53. Runs on the service loop; a check never holds anything else up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream.h"
#include "server/http/asio.h"

namespace kalvex::server {

class ConnectivityChecker : public std::enable_shared_from_this<ConnectivityChecker> {
 public:
  struct Target {
    std::string address;  // an IP address; names are not resolved
    uint16_t port;
  };

  static constexpr std::chrono::milliseconds kTimeout{10'000};
  static constexpr std::chrono::milliseconds kInterval{10'000};

  // Cloudflare's, Google's and Quad9's resolvers, port 53: any one that answers means the
  // network is there.
  static std::vector<Target> defaultTargets();

  // Reads "address:port" entries separated by commas or blanks; malformed entries raise
  // std::invalid_argument.
  static std::vector<Target> parseTargets(std::string_view setting);

  ConnectivityChecker(asio::any_io_executor executor, std::vector<Target> targets,
                      std::chrono::milliseconds timeout = kTimeout,
                      std::chrono::milliseconds interval = kInterval);

  // True when some target accepts a connection.
  Task<bool> hasConnection();

  // Status changes. The first listener makes the checker check at once and send that status;
  // then it checks every interval (after the previous check ended) while it has listeners and
  // sends a status only when it differs from the last one sent.
  Subscription onStatusChange(std::function<void(bool)> listener);

  const std::vector<Target>& targets() const { return targets_; }

 private:
  Task<void> watch();

  asio::any_io_executor executor_;
  std::vector<Target> targets_;
  std::chrono::milliseconds timeout_;
  std::chrono::milliseconds interval_;
  Subject<bool> changes_;
  bool watching_ = false;
};

}  // namespace kalvex::server
