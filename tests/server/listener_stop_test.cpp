// The listener's stop: no new connection is taken, a connection between requests is closed at
// once, a request in flight gets its answer (saying the connection closes) and one that outlasts
// the grace time is cut off. A stream client is told that the service goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/http/websocket.h"
#include "server/runtime/pipeline.h"
#include "server/support/deadline.h"
#include "server/support/raw_http.h"
#include "server/support/test_service.h"
#include "server/support/websocket_client.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::RawConnection;
using testing::TestService;

// Answers "done" after `delay`; `entered` is told once the request is in it, so that a test
// stops while it is in flight rather than guessing how long the way there takes.
ResultHandler answerAfter(std::chrono::milliseconds delay, std::promise<void>& entered) {
  return [delay, &entered](Request&) -> Task<Result> {
    entered.set_value();
    asio::steady_timer wait(co_await asio::this_coro::executor, delay);
    co_await wait.async_wait(asio::use_awaitable);
    co_return std::string("done");
  };
}

// The text of a long stream message: 32 MiB, hundreds of frames.
const std::string& longText() {
  static const std::string text(32 << 20, 'x');
  return text;
}

class ListenerStop : public ::testing::Test {
 protected:
  ListenerStop()
      : service_({mount(routes_.get("/slow", answerAfter(400ms, inHandler_))
                            .get("/late", answerAfter(5000ms, inHandler_))
                            .get("/count", counting())
                            .get("/stopper", stopper())
                            .get("/feed", feed("greeting"))
                            .get("/feed-long", feed(longText())))},
                 serviceMiddlewares({})) {}
  ~ListenerStop() override {
    service_.loop().call([this] {
      sockets_.clear();
      return 0;
    });
  }

  // A stream that sends each client `message`, then waits.
  ResultHandler feed(std::string message) {
    return webSocketHandler([this, message = std::move(message)](std::shared_ptr<WebSocket> socket) {
      socket->send(message);
      sockets_.push_back(std::move(socket));
    });
  }

  // Counts what it handled, as a creation stores a row, and answers the count.
  ResultHandler counting() {
    return [this](Request&) -> Task<Result> { co_return "counted " + std::to_string(++counted_); };
  }
  // Keeps the loop from everything else until the test has sent the next request, gives the loop
  // one turn (in which it reads those bytes and queues their delivery), then starts the stop.
  ResultHandler stopper() {
    return [this](Request&) -> Task<Result> {
      inHandler_.set_value();
      testing::waitWithin(written_.get_future(), "The test's write while the loop is held");
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      stopOnLoop_();
      co_return std::string("stopping");
    };
  }
  std::function<void()> stopOnLoop_;
  std::promise<void> inHandler_;  // a request is in /slow, /late or /stopper
  std::promise<void> written_;    // the test has sent what /stopper holds the loop for

  // The raw exchange of one GET, on a thread of its own.
  std::future<testing::RawExchange> inFlight(const std::string& target) {
    return std::async(std::launch::async, [port = service_.port(), target] {
      return testing::rawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    });
  }
  // Reads the whole answer of a first GET /count on `kept`, so that its next bytes are the next
  // answer's.
  static void readFirstCount(RawConnection& kept) {
    std::string first;
    while (first.find("counted 1") == std::string::npos && first.size() < 4096) {
      const std::string more = kept.read(1, 2s);
      if (more.empty()) break;
      first += more;
    }
    ASSERT_NE(first.find("counted 1"), std::string::npos) << first;
  }
  // Holds the loop with /stopper while `bytes` are sent on `kept`, then lets it start a stop with
  // a grace of 3 s in the turn that reads them; `stopped` is set once the stop has ended.
  std::future<testing::RawExchange> holdLoopThenStop(std::promise<void>& stopped, RawConnection& kept,
                                                     const std::string& bytes) {
    stopOnLoop_ = [this, &stopped] {
      asio::co_spawn(service_.loop().executor(), service_.listener().stop(3000ms),
                     [&stopped](std::exception_ptr) { stopped.set_value(); });
    };
    auto held = inFlight("/stopper");
    waitInHandler();
    kept.write(bytes);
    written_.set_value();
    return held;
  }
  void waitInHandler() { testing::waitWithin(inHandler_.get_future(), "The request's way into its handler"); }
  std::chrono::steady_clock::duration stop(std::chrono::milliseconds grace) {
    const auto start = std::chrono::steady_clock::now();
    service_.loop().run(service_.listener().stop(grace));
    return std::chrono::steady_clock::now() - start;
  }

  std::atomic<int> counted_{0};
  std::vector<std::shared_ptr<WebSocket>> sockets_;  // on the loop
  FakeServer routes_;
  TestService service_;
};

TEST_F(ListenerStop, IdleConnectionsCloseAtOnceAndARequestInFlightIsAnsweredFirst) {
  RawConnection idle(service_.port(), "");
  auto slow = inFlight("/slow");
  waitInHandler();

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
  ASSERT_NO_FATAL_FAILURE(readFirstCount(kept));
  std::promise<void> stopped;
  auto held = holdLoopThenStop(stopped, kept, request);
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
  waitInHandler();
  const auto took = stop(300ms);
  EXPECT_LT(took, 1500ms);
  const auto exchange = late.get();
  EXPECT_EQ(exchange.status(), 0) << exchange.received;
}

// How a stream client's connection ended: the read's error, the close code it was sent and the
// message's payload bytes it had read.
struct StreamEnd {
  beast::error_code ended;
  uint16_t code = 0;
  size_t payload = 0;
};

// A stream client on `path` reading its first message `bytes` at a time, a few milliseconds apart,
// until the connection ends; `reading` is set once it has read `before` bytes.
StreamEnd followStream(unsigned port, const std::string& path, size_t bytes, size_t before, std::promise<void>& reading) {
  asio::io_context io;
  testing::ClientSocket ws(io);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  ws.handshake("localhost:" + std::to_string(port), path);
  StreamEnd end;
  bool told = false;
  beast::flat_buffer buffer;
  while (!end.ended) {
    std::optional<beast::error_code> read;
    ws.async_read_some(buffer, bytes, [&read](beast::error_code ec, size_t) { read = ec; });
    io.restart();
    io.run_for(10s);
    if (!read) {
      ADD_FAILURE() << "the connection neither sent nor ended within 10 s";
      beast::error_code ignored;
      ws.next_layer().close(ignored);
      io.restart();
      io.run();
      break;
    }
    end.ended = *read;
    end.payload += buffer.size();
    buffer.consume(buffer.size());
    if (!told && end.payload >= before) {
      told = true;
      reading.set_value();
    }
    std::this_thread::sleep_for(2ms);
  }
  end.code = static_cast<uint16_t>(ws.reason().code);
  if (!told) reading.set_value();
  return end;
}

// At the stop, a stream client waiting for its next message and one in the middle of a long
// message each get a close frame saying that the service goes away (1001), the latter after a
// whole frame, and their connections end once they have answered it: the stop does not wait for
// the grace.
TEST_F(ListenerStop, StreamClientsAreToldThatTheServiceGoesAwayBetweenTwoFrames) {
  std::promise<void> idleRead, longRead;
  auto idle = std::async(std::launch::async, [&, port = service_.port()] {
    return followStream(port, "/feed", 64 * 1024, std::string("greeting").size(), idleRead);
  });
  // Slowly enough that the stop finds the message being written.
  auto reading = std::async(std::launch::async, [&, port = service_.port()] {
    return followStream(port, "/feed-long", 64 * 1024, 2 << 20, longRead);
  });
  idleRead.get_future().wait();
  longRead.get_future().wait();

  const auto took = stop(3000ms);
  EXPECT_LT(took, 2500ms) << "the stop waited for stream clients that had been closed";
  const StreamEnd waiting = idle.get(), cut = reading.get();
  for (const StreamEnd& end : {waiting, cut}) {
    // "closed": the close frame came, the client answered it, and the service ended the connection.
    EXPECT_EQ(end.ended, beast::websocket::error::closed) << end.ended.message();
    EXPECT_EQ(end.code, WebSocket::kGoingAway);
  }
  EXPECT_LT(cut.payload, longText().size()) << "the message was written whole before the close";
  EXPECT_EQ(cut.payload % WebSocket::kFrameBytes, 0u) << "the close cut into a frame";
}

// A stream client that never answers the close (it reads nothing more) is not waited for past the
// grace: its connection ends then, the close frame saying that the service goes away sent last.
TEST_F(ListenerStop, AStreamClientThatDoesNotAnswerTheCloseIsEndedWhenTheGraceHasPassed) {
  testing::RawConnection silent(service_.port(),
                                "GET /feed HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  std::string received;
  while (received.find("greeting") == std::string::npos) {
    const std::string more = silent.read(1, 5s);
    ASSERT_FALSE(more.empty()) << "no greeting: " << received;
    received += more;
  }
  const auto took = stop(300ms);
  EXPECT_LT(took, 1500ms) << "the stop waited for a client that does not answer its close";
  const auto reading = std::chrono::steady_clock::now();
  received += silent.read(1 << 20, 5s);
  EXPECT_LT(std::chrono::steady_clock::now() - reading, 4s) << "the connection did not end";
  EXPECT_TRUE(received.ends_with(std::string("\x88\x02\x03\xe9", 4))) << "no close frame (1001) came last";
}

// A stream taken in as the stop begins (its upgrade read while the stop starts) is told at once
// that the service goes away, as those open at the stop are, not left to be cut at the grace.
TEST_F(ListenerStop, AStreamOpenedAsTheStopBeginsIsToldThatTheServiceGoesAway) {
  const std::string request = "GET /count HTTP/1.1\r\nHost: localhost\r\n\r\n";
  RawConnection kept(service_.port(), request);
  ASSERT_NO_FATAL_FAILURE(readFirstCount(kept));
  std::promise<void> stopped;
  auto held = holdLoopThenStop(stopped, kept,
                               "GET /feed HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  // This client never answers the close: the connection itself ends at the grace.
  const std::string goingAway("\x88\x02\x03\xe9", 4);
  const auto reading = std::chrono::steady_clock::now();
  std::string received;
  auto closeCame = std::chrono::steady_clock::time_point::max();
  for (std::string more; !(more = kept.read(1, 5s)).empty();) {
    received += more;
    if (received.ends_with(goingAway) && closeCame == std::chrono::steady_clock::time_point::max()) {
      closeCame = std::chrono::steady_clock::now();
    }
  }
  stopped.get_future().wait();
  EXPECT_EQ(held.get().status(), 200);
  if (received.find("101 Switching Protocols") == std::string::npos) {
    EXPECT_EQ(received, "") << "answered without becoming a stream";
    return;
  }
  EXPECT_TRUE(received.ends_with(goingAway)) << "no close frame (1001) came last";
  EXPECT_LT(closeCame - reading, 1500ms) << "the stream was told only at the grace, if at all";
}

}  // namespace
}  // namespace kalvex::server
