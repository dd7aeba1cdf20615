// The listener's stop: no new connection is taken, a connection between requests is closed at
// once, a request in flight gets its answer (saying the connection closes) and one that outlasts
// the grace time is cut off.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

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
  ListenerStop() : service_({mount(routes_.get("/slow", answerAfter(400ms)).get("/late", answerAfter(5000ms)))}, serviceMiddlewares({})) {}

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
