// The listener's stop: no new connection is taken, a connection between requests is closed at
// once, a request in flight gets its answer (saying the connection closes) and one that outlasts
// the grace time is cut off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "server/runtime/pipeline.h"
#include "server/support/raw_http.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::RawConnection;
using testing::TestService;

// Answers "done" after `delay`.
ResultHandler answerAfter(std::chrono::milliseconds delay) {
  return [delay](Request&) -> Task<Result> {
    asio::steady_timer wait(co_await asio::this_coro::executor, delay);
    co_await wait.async_wait(asio::use_awaitable);
    co_return std::string("done");
  };
}

class ListenerStop : public ::testing::Test {
 protected:
  ListenerStop()
      : service_({mount(routes_.get("/slow", answerAfter(400ms))
                            .get("/late", answerAfter(5000ms))
                            .get("/count", counting())
                            .get("/stopper", stopper()))},
                 serviceMiddlewares({})) {}

  // Counts what it handled, as a creation stores a row, and answers the count.
  ResultHandler counting() {
    return [this](Request&) -> Task<Result> { co_return "counted " + std::to_string(++counted_); };
  }
  // Keeps the loop from everything else while the next request comes, gives the loop one turn
  // (in which it reads those bytes and queues their delivery), then starts the stop.
  ResultHandler stopper() {
    return [this](Request&) -> Task<Result> {
      std::this_thread::sleep_for(200ms);
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      stopOnLoop_();
      co_return std::string("stopping");
    };
  }
  std::function<void()> stopOnLoop_;

  // The raw exchange of one GET, on a thread of its own.
  std::future<testing::RawExchange> inFlight(const std::string& target) {
    return std::async(std::launch::async, [port = service_.port(), target] {
      return testing::rawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    });
  }
  std::chrono::steady_clock::duration stop(std::chrono::milliseconds grace) {
    const auto start = std::chrono::steady_clock::now();
    service_.loop().run(service_.listener().stop(grace));
    return std::chrono::steady_clock::now() - start;
  }

  std::atomic<int> counted_{0};
  FakeServer routes_;
  TestService service_;
};

TEST_F(ListenerStop, IdleConnectionsCloseAtOnceAndARequestInFlightIsAnsweredFirst) {
  RawConnection idle(service_.port(), "");
  auto slow = inFlight("/slow");
  std::this_thread::sleep_for(100ms);  // the request is in the handler

  const auto took = stop(3000ms);
  EXPECT_TRUE(idle.closesWithin(1s));
  const auto exchange = slow.get();
  EXPECT_EQ(exchange.status(), 200) << exchange.received;
  EXPECT_NE(exchange.received.find("done"), std::string::npos) << exchange.received;
  EXPECT_NE(exchange.received.find("Connection: close"), std::string::npos) << exchange.received;
  // It waited for that answer, not for the whole grace time.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2000ms);
  EXPECT_THROW(RawConnection(service_.port(), ""), std::runtime_error) << "a connection was taken after the stop";
}

// A keep-alive connection's next request that has come whole when the stop begins (the loop was
// busy: its bytes were read but not yet handed on) is taken in and handled; it must then be
// answered too, or a client never learns that its write was stored and sends it again.
TEST_F(ListenerStop, ARequestTakenInAsTheStopBeginsIsAnsweredAfterItsWork) {
  const std::string request = "GET /count HTTP/1.1\r\nHost: localhost\r\n\r\n";
  RawConnection kept(service_.port(), request);
  std::string first;  // the whole first answer, so that the next bytes are the second's
  while (first.find("counted 1") == std::string::npos && first.size() < 4096) {
    const std::string more = kept.read(1, 2s);
    if (more.empty()) break;
    first += more;
  }
  ASSERT_NE(first.find("counted 1"), std::string::npos) << first;
  std::promise<void> stopped;
  stopOnLoop_ = [&] {
    asio::co_spawn(service_.loop().executor(), service_.listener().stop(3000ms),
                   [&](std::exception_ptr) { stopped.set_value(); });
  };
  auto held = inFlight("/stopper");
  std::this_thread::sleep_for(100ms);  // the loop is held
  kept.write(request);
  const std::string second = kept.read(64 * 1024, 5s);
  stopped.get_future().wait();
  EXPECT_EQ(held.get().status(), 200);
  if (counted_ == 2) {
    EXPECT_NE(second.find("counted 2"), std::string::npos) << "handled, then dropped unanswered: " << second;
    EXPECT_NE(second.find("Connection: close"), std::string::npos) << second;
  } else {
    EXPECT_EQ(second, "") << "answered without being handled";
  }
  EXPECT_TRUE(kept.closesWithin(1s));
}

TEST_F(ListenerStop, ARequestThatOutlastsTheGraceTimeIsCutOff) {
  auto late = inFlight("/late");
  std::this_thread::sleep_for(100ms);
  const auto took = stop(300ms);
  EXPECT_LT(took, 1500ms);
  const auto exchange = late.get();
  EXPECT_EQ(exchange.status(), 0) << exchange.received;
}

}  // namespace
}  // namespace kalvex::server
