/*
 * Judges whether the machine reaches the network by trying TCP connects to address:port targets,
 * by default three public DNS resolvers on port 53. hasConnection tries the targets in order and
 * stops at the first that accepts. The first onStatusChange subscription starts a watch coroutine
 * that re-checks every interval and emits only when the status differs from the last one seen. It
 * stops once no listener remains, and the next subscription starts it again.
 */
#include "server/runtime/connectivity_checker.h"

#include <optional>
#include <stdexcept>

namespace kalvex::server {

namespace {

Task<bool> accepts(ConnectivityChecker::Target target, std::chrono::milliseconds timeout) {
  beast::tcp_stream stream(co_await asio::this_coro::executor);
  beast::error_code ec;
  auto address = asio::ip::make_address(target.address, ec);
  // An address that does not parse counts as unreachable without any connect attempt.
  if (ec) co_return false;
  // When the expiry passes, the connect completes with an error, so a timeout counts as no
  // connection.
  stream.expires_after(timeout);
  co_await stream.async_connect(tcp::endpoint(address, target.port),
                                asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

}  // namespace

std::vector<ConnectivityChecker::Target> ConnectivityChecker::defaultTargets() {
  return {{"1.1.1.1", 53}, {"8.8.8.8", 53}, {"9.9.9.9", 53}};
}

std::vector<ConnectivityChecker::Target> ConnectivityChecker::parseTargets(std::string_view setting) {
  std::vector<Target> targets;
  size_t pos = 0;
  while (pos < setting.size()) {
    size_t end = setting.find_first_of(", ", pos);
    if (end == std::string_view::npos) end = setting.size();
    std::string_view entry = setting.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    // The last colon splits host from port, so "::1:53" gives host "::1" and port 53.
    auto colon = entry.rfind(':');
    int port = 0;
    if (colon != std::string_view::npos) {
      try {
        size_t used = 0;
        port = std::stoi(std::string(entry.substr(colon + 1)), &used);
        // Trailing characters reject the port: "53x" parses 53 using 2 of 3 characters, so port
        // becomes 0 and the entry is refused.
        if (used != entry.size() - colon - 1) port = 0;
      } catch (const std::exception&) {
        port = 0;
      }
    }
    beast::error_code ec;
    if (colon == std::string_view::npos || port <= 0 || port > 65535 ||
        (asio::ip::make_address(std::string(entry.substr(0, colon)), ec), ec)) {
      throw std::invalid_argument("Connectivity probe target is not address:port: " + std::string(entry));
    }
    targets.push_back({std::string(entry.substr(0, colon)), static_cast<uint16_t>(port)});
  }
  return targets;
}

ConnectivityChecker::ConnectivityChecker(asio::any_io_executor executor, std::vector<Target> targets,
                                         std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds interval)
    : executor_(std::move(executor)), targets_(std::move(targets)), timeout_(timeout), interval_(interval) {}

Task<bool> ConnectivityChecker::hasConnection() {
  for (const auto& target : targets_) {
    if (co_await accepts(target, timeout_)) co_return true;
  }
  co_return false;
}

Subscription ConnectivityChecker::onStatusChange(std::function<void(bool)> listener) {
  auto subscription = changes_.subscribe(std::move(listener));
  if (!watching_) {
    watching_ = true;
    asio::co_spawn(executor_, watch(), asio::detached);
  }
  return subscription;
}

Task<void> ConnectivityChecker::watch() {
  // Keeps the checker alive for the whole loop; the checker must already be owned by a shared_ptr.
  auto self = shared_from_this();
  std::optional<bool> last;
  asio::steady_timer timer(executor_);
  while (changes_.listenerCount() > 0) {
    bool status = co_await hasConnection();
    // last starts empty, so the first result is always emitted.
    if (status != last) {
      last = status;
      changes_.emit(status);
    }
    timer.expires_after(interval_);
    beast::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  // Cleared so that a later subscription spawns a new watch.
  watching_ = false;
}

}  // namespace kalvex::server
