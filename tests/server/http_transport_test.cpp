// The listener facing requests that no well-behaved client sends: every malformed request gets
// a status line and a short body before the connection closes, bodies are capped (chunked or
// not) as soon as the cap is passed, and a repeated Origin or Host is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "server/runtime/input_limits.h"
#include "server/runtime/pipeline.h"
#include "server/support/raw_http.h"
#include "server/support/scoped_input_limits.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using testing::FakeServer;
using testing::rawExchange;
using testing::ScopedInputLimits;
using testing::TestService;

class Transport : public ::testing::Test {
 protected:
  static FakeServer& withRoutes(FakeServer& s, const std::shared_ptr<std::atomic<int>>& counted) {
    s.post("/size", [](Request& r) -> Task<Result> { co_return std::to_string(r.body().size()); });
    s.post("/count", [counted](Request&) -> Task<Result> { co_return std::to_string(++*counted); });
    s.post("/json", [](Request& r) -> Task<Result> { co_return r.json().dump(); });
    s.post("/echo", [](Request& r) -> Task<Result> { co_return Result(Response::bytes(r.takeBody())); });
    return s;
  }
  Transport() : limits_(smallBody()), service_({mount(withRoutes(routes_, counted_))}, serviceMiddlewares({})) {}

  static InputLimits smallBody() {
    InputLimits limits;
    limits.maxBodyBytes = 64 * 1024;
    return limits;
  }
  static std::string post(const std::string& target, const std::string& extraHeaders, const std::string& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n" + body;
  }

  ScopedInputLimits limits_;
  std::shared_ptr<std::atomic<int>> counted_ = std::make_shared<std::atomic<int>>(0);  // runs of "/count"
  FakeServer routes_;
  TestService service_;
};

TEST_F(Transport, MalformedRequestsAreAnsweredWithAStatusBeforeTheClose) {
  std::string manyHeaders;
  for (int i = 0; i < 1000; ++i) manyHeaders += "X-Field-" + std::to_string(i) + ": v\r\n";
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      // An 8,100-character target is still served (no such route here); past 8 KiB it is refused.
      {"8,100-character URL", "GET /" + std::string(8100, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n", 404},
      {"9,000-character URL", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n", 414},
      {"request line past the head limit", "GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"non-numeric Content-Length", post("/size", "Content-Length: abc\r\n", "abc"), 400},
      {"negative Content-Length", post("/size", "Content-Length: -5\r\n", "abcde"), 400},
      {"repeated Content-Length", post("/size", "Content-Length: 3\r\nContent-Length: 5\r\n", "abcde"), 400},
      {"bad chunk size", post("/size", "Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n"), 400},
      // Only chunked is understood as a transfer coding, and only once.
      {"gzip under chunked", post("/size", "Transfer-Encoding: gzip, chunked\r\n", "3\r\nabc\r\n0\r\n\r\n"), 501},
      {"unknown transfer coding", post("/size", "Transfer-Encoding: foo\r\n", "abc"), 400},
      {"unknown coding on a line of its own",
       post("/size", "Transfer-Encoding: x-custom\r\nTransfer-Encoding: chunked\r\n", "3\r\nabc\r\n0\r\n\r\n"), 501},
      // Chunked not last: where the body ends is unknown.
      {"a coding after chunked",
       post("/size", "Transfer-Encoding: chunked\r\nTransfer-Encoding: x-custom\r\n", "3\r\nabc\r\n0\r\n\r\n"), 400},
      {"chunked in capitals after an empty element",
       post("/size", "Transfer-Encoding: , Chunked\r\nConnection: close\r\n", "3\r\nabc\r\n0\r\n\r\n"), 200},
      {"chunked twice", post("/size", "Transfer-Encoding: chunked, chunked\r\n", "3\r\nabc\r\n0\r\n\r\n"), 400},
      {"LF-only line ends", "GET /size HTTP/1.1\nHost: localhost\n\n", 400},
      {"1,000 headers", "GET /size HTTP/1.1\r\nHost: localhost\r\n" + manyHeaders + "\r\n", 431},
      {"one huge header", "GET /size HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(70 * 1024, 'b') + "\r\n\r\n",
       431},
      {"not HTTP", "\x16\x03\x01 hello HTTP/1.1\r\n\r\n", 400},
      // A target without a path matches no route.
      {"target without a path", post("?x", "Content-Length: 0\r\n", ""), 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exchange = rawExchange(service_.port(), c.request);
    EXPECT_EQ(exchange.status(), c.status) << exchange.received.substr(0, 200);
    if (c.status != 404) {
      EXPECT_NE(exchange.received.find("Connection: close"), std::string::npos);
      EXPECT_LT(exchange.received.size(), 512u);
    }
  }
  // The listener still serves.
  EXPECT_EQ(service_.call("POST", "/size", {}, "abc").body, "3");
}

TEST_F(Transport, ABodyPastTheCapIsRefusedAsSoonAsItIsPassedChunkedOrNot) {
  // Declared past the cap: refused on the head alone, no body sent.
  auto declared = rawExchange(service_.port(), post("/size", "Content-Length: 65537\r\n", ""));
  EXPECT_EQ(declared.status(), 413) << declared.received;

  // Chunked: refused at the size line of the chunk that passes the cap, before its data.
  const std::string first(40 * 1024, 'x');
  auto chunked = rawExchange(service_.port(), post("/size", "Transfer-Encoding: chunked\r\n",
                                                   "a000\r\n" + first + "\r\na000\r\n"));
  EXPECT_EQ(chunked.status(), 413) << chunked.received;

  // A client that sends the whole body before it reads (as curl does below 1 MiB) gets the
  // refusal too, not a reset.
  EXPECT_EQ(service_.call("POST", "/size", {}, std::string(512 * 1024, 'z')).status, 413);
  {
    // One that writes the whole request in one blocking call before it reads at all: the service
    // reads and drops the rest of the body, so the write ends well instead of in a reset.
    std::unique_ptr<testing::RawConnection> writer;
    ASSERT_NO_THROW(writer = std::make_unique<testing::RawConnection>(
                        service_.port(), post("/size", "Content-Length: 614400\r\n", std::string(614400, 'w'))));
    EXPECT_EQ(writer->read(12), "HTTP/1.1 413");
  }

  // At the cap exactly, chunked or not, the body is served.
  const std::string full(64 * 1024, 'y');
  EXPECT_EQ(service_.call("POST", "/size", {}, full).body, std::to_string(full.size()));
  auto whole = rawExchange(service_.port(), post("/size", "Transfer-Encoding: chunked\r\nConnection: close\r\n",
                                                 "8000\r\n" + full.substr(0, 0x8000) + "\r\n8000\r\n" +
                                                     full.substr(0x8000) + "\r\n0\r\n\r\n"));
  EXPECT_EQ(whole.status(), 200) << whole.received.substr(0, 200);
  EXPECT_NE(whole.received.find("\r\n\r\n65536"), std::string::npos);
}

// A Transfer-Encoding whose last coding is not chunked leaves the body's end unknown: the request
// is refused and the connection closed, with or without a Content-Length beside it, and no byte
// behind the head (the body, a request smuggled after it) is run as a request or answered.
TEST_F(Transport, ATransferCodingThatDoesNotEndInChunkedIsRefusedAndTheConnectionClosed) {
  const std::string chunkedBody = "3\r\nabc\r\n0\r\n\r\n";
  const std::string smuggled = "POST /count HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n";
  const std::string length = "Content-Length: " + std::to_string(chunkedBody.size()) + "\r\n";
  const struct {
    const char* name;
    std::string coding;  // the field's value as sent
    int alone;           // the answer without a Content-Length
    int withLength;      // with one after it
  } cases[] = {
      {"empty", "", 400, 400},
      {"blanks only", "   \t ", 400, 400},
      {"gzip", "gzip", 400, 400},
      {"chunked under gzip", "chunked, gzip", 400, 400},
      // The body's end is known, but gzip is not served; beside a length, the two conflict.
      {"gzip under chunked", "gzip, chunked", 501, 400},
  };
  for (const auto& c : cases) {
    for (const bool withLength : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withLength ? ", with Content-Length" : ""));
      const auto exchange = rawExchange(
          service_.port(),
          post("/count", "Transfer-Encoding: " + c.coding + "\r\n" + (withLength ? length : ""), chunkedBody + smuggled));
      EXPECT_EQ(exchange.status(), withLength ? c.withLength : c.alone) << exchange.received;
      EXPECT_NE(exchange.received.find("Connection: close"), std::string::npos) << exchange.received;
      EXPECT_EQ(exchange.received.find("HTTP/1.1", 1), std::string::npos) << "a second answer: " << exchange.received;
      EXPECT_EQ(*counted_, 0);
    }
  }
  // A Content-Length before the field is refused as well.
  EXPECT_EQ(rawExchange(service_.port(), post("/count", length + "Transfer-Encoding: \r\n", chunkedBody + smuggled)).status(),
            400);
  EXPECT_EQ(*counted_, 0);
  // Chunked alone is served, and so is the request behind it.
  const auto served = rawExchange(service_.port(), post("/count", "Transfer-Encoding: chunked\r\n", chunkedBody) +
                                                       "POST /count HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n"
                                                       "Connection: close\r\n\r\n");
  EXPECT_EQ(served.status(), 200) << served.received;
  EXPECT_EQ(*counted_, 2);
}

// After a refusal the service ends its sending, then reads and drops what still comes only
// briefly: a client that stays does not hold the connection (and an open file) for the keep-alive
// time or longer, and nothing it sends is taken as a request.
TEST_F(Transport, AClientThatStaysAfterARefusalIsClosedSoon) {
  testing::RawConnection client(service_.port(), "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(client.read(12), "HTTP/1.1 414");
  EXPECT_TRUE(client.closesWithin(std::chrono::seconds(5)));  // the service's sending side
  // Once the service has closed altogether, a write is answered with a reset, and the next fails.
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i) {
    try {
      client.write("POST /count HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } catch (const std::runtime_error&) {
      closed = true;
    }
  }
  EXPECT_TRUE(closed) << "the connection was still open 5 s after the refusal";
  EXPECT_EQ(*counted_, 0) << "a request sent after the refusal was run";
}

// A body read in many pieces is the bytes sent, in order, every byte value included, whether its
// length was declared or it came in chunks that the writes cut across.
TEST_F(Transport, ABodyThatArrivesInPiecesIsTheBytesSent) {
  std::string sent;
  for (size_t i = 0; sent.size() < 60 * 1024; ++i) sent.push_back(static_cast<char>((i * 7919) % 256));
  std::string chunked;
  for (size_t at = 0, size = 1; at < sent.size(); at += size, size = size * 3 + 1) {
    size = std::min(size, sent.size() - at);
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    chunked += line + sent.substr(at, size) + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const struct {
    const char* name;
    std::string head;
    std::string wire;
  } cases[] = {
      {"declared length", "Content-Length: " + std::to_string(sent.size()) + "\r\n", sent},
      {"chunked", "Transfer-Encoding: chunked\r\n", chunked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RawConnection client(service_.port(), post("/echo", c.head + "Connection: close\r\n", ""));
    // Written in uneven pieces with pauses, so that the service reads the body in many pieces.
    for (size_t at = 0, size = 1000; at < c.wire.size(); at += size, size += 7000) {
      client.write(c.wire.substr(at, size));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string received;
    for (std::string more = client.read(1); !more.empty(); more = client.read(1)) received += more;
    const size_t body = received.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << received.substr(0, 200);
    EXPECT_EQ(received.compare(0, 12, "HTTP/1.1 200"), 0) << received.substr(0, 200);
    EXPECT_TRUE(received.substr(body + 4) == sent) << "received " << received.size() - body - 4 << " bytes";
  }
}

TEST_F(Transport, ABodyIsReadWholeBytesAfterANulIncluded) {
  const std::string json = R"({"url":"u","page":"p"})";
  EXPECT_EQ(service_.call("POST", "/json", {}, json).status, 200);
  // Refused like the same text without the NUL: the bytes after it are part of the body.
  for (const std::string& body : {json + std::string("\0\xffgarbage", 9), json + "\xffgarbage",
                                  json + std::string(1, '\0')}) {
    const auto answer = service_.call("POST", "/json", {}, body);
    EXPECT_EQ(answer.status, 500) << answer.body;
  }
}

TEST_F(Transport, ARepeatedOriginOrHostIsRefused) {
  const struct {
    const char* name;
    std::string headers;
    int status;
  } cases[] = {
      {"one loopback Origin", "Origin: http://localhost\r\n", 200},
      {"a foreign Origin after a loopback one", "Origin: http://localhost\r\nOrigin: http://evil.example\r\n", 403},
      {"the same Origin twice", "Origin: http://localhost\r\nOrigin: http://localhost\r\n", 403},
      // HTTP/1.1 allows one Host only: a second makes the request malformed.
      {"a foreign Host after localhost", "Host: evil.example\r\n", 400},
      {"localhost twice", "Host: localhost\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exchange =
        rawExchange(service_.port(), post("/size", c.headers + "Content-Length: 2\r\nConnection: close\r\n", "ab"));
    EXPECT_EQ(exchange.status(), c.status) << exchange.received.substr(0, 200);
  }
}

}  // namespace
}  // namespace kalvex::server
