// The connectivity checker against loopback ports: one that accepts connections, one that
// refuses them, and one that never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "server/runtime/connectivity_checker.h"
#include "server/support/loop_thread.h"

namespace kalvex::server {
namespace {

using Target = ConnectivityChecker::Target;
using namespace std::chrono_literals;

// A loopback port that nothing listens on: a connection to it is refused at once.
uint16_t refusingPort() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

TEST(ConnectivityCheckerTargets, ReachableWhenAnyTargetAcceptsUnreachableWhenNoneDoes) {
  testing::LoopThread loop;
  // Listening: the system completes connections from its backlog without an accept.
  asio::io_context io;
  tcp::acceptor listening(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const Target accepts{"127.0.0.1", listening.local_endpoint().port()};
  const Target refuses{"127.0.0.1", refusingPort()};
  // Silent: a backlog of one, filled; the system drops further connection requests unanswered,
  // as a firewall or a lost route would.
  tcp::acceptor full(io);
  full.open(tcp::v4());
  full.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  full.listen(0);
  tcp::socket filling(io);
  filling.connect(full.local_endpoint());
  const Target silent{"127.0.0.1", full.local_endpoint().port()};
  const struct {
    const char* name;
    std::vector<Target> targets;
    bool reachable;
  } cases[] = {
      {"refused, then accepted", {refuses, accepts}, true},
      {"accepted, then refused", {accepts, refuses}, true},
      {"both refused", {refuses, refuses}, false},
      {"silent, then accepted", {silent, accepts}, true},
      {"silent", {silent}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checker = std::make_shared<ConnectivityChecker>(loop.executor(), c.targets, 300ms, 10s);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop.run(checker->hasConnection()), c.reachable);
    // A silent target costs its time-out, no more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }
}

// Each status sent starts a replay of the queued analytics events: a status that stays the same
// over many checks is sent once.
TEST(ConnectivityCheckerStatus, AStatusThatStaysTheSameIsSentOnce) {
  testing::LoopThread loop;
  tcp::acceptor listening(loop.io());
  int checks = 0;  // connections accepted: one per check
  std::function<void()> acceptNext = [&] {
    listening.async_accept([&](beast::error_code ec, tcp::socket) {
      if (ec) return;
      ++checks;
      acceptNext();
    });
  };
  const uint16_t port = loop.call([&] {
    const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
    listening.open(at.protocol());
    listening.bind(at);
    listening.listen();
    acceptNext();
    return listening.local_endpoint().port();
  });
  auto checker = std::make_shared<ConnectivityChecker>(
      loop.executor(), std::vector<Target>{{"127.0.0.1", port}}, 2s, 20ms);
  std::vector<bool> sent;
  auto subscription = loop.call([&] {
    return std::make_shared<Subscription>(
        checker->onStatusChange([&sent](bool reachable) { sent.push_back(reachable); }));
  });
  for (int i = 0; i < 500 && loop.call([&] { return checks; }) < 6; ++i)
    std::this_thread::sleep_for(10ms);
  const auto [checked, statuses] = loop.call([&] {
    subscription->cancel();
    listening.close();
    return std::pair(checks, sent);
  });
  ASSERT_GE(checked, 6);
  EXPECT_EQ(statuses, std::vector<bool>{true});
}

}  // namespace
}  // namespace kalvex::server
