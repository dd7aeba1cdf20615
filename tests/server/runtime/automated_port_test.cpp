// Port choice and binding: probe, lowest free candidate, bind failure moving on.
#include <gtest/gtest.h>

#include "server/runtime/automated_port.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using testing::FakeServer;
using testing::LoopThread;

// A listening socket on an ephemeral loopback port, and a port that is free right now.
struct Ports {
  asio::io_context io;
  // Port 0 lets the OS pick the port, and the acceptor stays open for the life of the struct, so
  // that port stays taken.
  tcp::acceptor busy{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  uint16_t busyPort() { return busy.local_endpoint().port(); }
  uint16_t freePort() {
    // This acceptor closes when the function returns, so the port is free right afterwards, though
    // another process could take it before the test binds it.
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
  }
};

TEST(AutomatedPort, CandidateBlock) {
  auto c = AutomatedPort::candidates();
  ASSERT_EQ(c.size(), 100u);
#ifdef __linux__
  EXPECT_EQ(c.front(), 5323);
  EXPECT_EQ(c.back(), 5422);
#else
  EXPECT_EQ(c.front(), 1000);
#endif
  EXPECT_EQ(AutomatedPort::ipV4(), "127.0.0.1");
}

TEST(AutomatedPort, BusyPortsAreSkippedAndTheRestSorted) {
  Ports ports;
  uint16_t busy = ports.busyPort();
  uint16_t freeA = ports.freePort();
  uint16_t freeB = ports.freePort();
  // The candidates go in unsorted; the busy one is dropped and the free ones come back in
  // ascending order, so the expected list is sorted to match.
  auto result = AutomatedPort::probe("127.0.0.1", {busy, freeB, freeA});
  std::vector<uint16_t> expected{freeA, freeB};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(result, expected);

  LoopThread loop;
  // available is a task, so it runs on the loop and loop.run waits for its result.
  EXPECT_EQ(loop.run(AutomatedPort::available({busy, freeA})), std::vector<uint16_t>{freeA});
}

TEST(AutomatedPort, BindFailureMovesToTheNextFreeCandidate) {
  Ports ports;
  uint16_t taken = ports.busyPort();  // free at the probe, taken by the time of the bind
  uint16_t next = ports.freePort();
  FakeServer s;
  // The listener tries the candidates in order: binding taken fails, so it binds next instead.
  testing::TestService service({mount(s)}, {}, {taken, next});
  EXPECT_EQ(service.port(), next);
  // started resolves to the start-up message, which names the port that was actually bound.
  EXPECT_EQ(service.loop().run(service.listener().started.get()),
            "Successfully Running Server at http://localhost:" + std::to_string(next) +
                ": Hot Reload Status:false");
}

TEST(AutomatedPort, NothingBindableFailsTheStart) {
  Ports ports;
  FakeServer s;
  LoopThread loop;
  Runtime runtime;
  // With only a busy candidate, or with no candidates at all, started fails with runtime_error.
  runtime.port = LoopFuture<std::vector<uint16_t>>::ready({ports.busyPort()});
  runtime.servers = {mount(s)};
  auto listener = loop.call([&] { return std::make_unique<RuntimeListener>(loop.executor(), std::move(runtime)); });
  EXPECT_THROW(loop.run(listener->started.get()), std::runtime_error);

  Runtime none;
  none.port = LoopFuture<std::vector<uint16_t>>::ready({});
  none.servers = {mount(s)};
  auto empty = loop.call([&] { return std::make_unique<RuntimeListener>(loop.executor(), std::move(none)); });
  EXPECT_THROW(loop.run(empty->started.get()), std::runtime_error);
  // The listeners are made on the loop thread, so they are also destroyed there.
  loop.call([&] {
    listener.reset();
    empty.reset();
    return 0;
  });
}

TEST(RuntimeServer, ExistsOncePerProcess) {
  LoopThread loop;
  // instance throws until create has run once.
  EXPECT_THROW(RuntimeServer::instance(), std::logic_error);
  Runtime runtime;  // its port never resolves: nothing is bound
  auto* first = loop.call([&] { return &RuntimeServer::create(loop.executor(), std::move(runtime)); });
  EXPECT_EQ(&RuntimeServer::instance(), first);
  try {
    // A second create throws, and instance still returns the first server.
    RuntimeServer::create(loop.executor(), Runtime{});
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Quorlet Server has already been initialized with a configuration.");
  }
  EXPECT_EQ(&RuntimeServer::instance(), first);
}

}  // namespace
}  // namespace kalvex::server
