// Answers whose body is made while it is written, served by the real listener with the service's
// middlewares and read by real clients: the body arrives whole in chunks with the head an
// unchunked answer has (length aside), HEAD asks for no piece, a failure after the head cuts the
// body so that no client takes it as complete, and a reader that stops or goes away leaves the
// service serving without holding the body.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "server/http/body_source.h"
#include "server/runtime/pipeline.h"
#include "server/support/raw_http.h"
#include "server/support/scoped_input_limits.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using testing::FakeServer;
using testing::RawConnection;
using testing::rawExchange;
using testing::ScopedInputLimits;
using testing::TestService;

// What the test thread sees of the sources the loop makes and drops.
struct Tally {
  std::atomic<int> made{0};
  std::atomic<int> alive{0};
};

struct Shape {
  int pieces;
  size_t bytes;        // of each piece
  int failAt = -1;     // the piece whose making fails
  std::string filler;  // repeated to fill a piece
  int emptyEvery = 0;  // every so many pieces, from the second, one is empty
};

std::string pieceOf(const Shape& shape, int i) {
  if (shape.emptyEvery > 0 && i % shape.emptyEvery == 1) return {};
  std::string piece = "<" + std::to_string(i) + ">";
  while (piece.size() < shape.bytes) piece += shape.filler;
  return piece;
}

std::string wholeOf(const Shape& shape) {
  std::string whole;
  for (int i = 0; i < shape.pieces; ++i) whole += pieceOf(shape, i);
  return whole;
}

class Pieces : public BodySource {
 public:
  Pieces(std::shared_ptr<Tally> tally, Shape shape) : tally_(std::move(tally)), shape_(std::move(shape)) {
    ++tally_->alive;
  }
  ~Pieces() override { --tally_->alive; }

  Task<std::optional<std::string>> next() override {
    if (next_ == shape_.failAt) throw std::runtime_error("the source broke");
    if (next_ == shape_.pieces) co_return std::nullopt;
    ++tally_->made;
    co_return std::optional<std::string>(pieceOf(shape_, next_++));
  }

 private:
  std::shared_ptr<Tally> tally_;
  Shape shape_;
  int next_ = 0;
};

const Shape kAscii{40, 64 * 1024, -1, "plain text "};
const Shape kUtf8{40, 64 * 1024, -1, "Grüße "};
const Shape kBroken{40, 64 * 1024, 3, "plain text "};
// Empty pieces in the middle: on the wire an empty chunk would end the body there.
const Shape kGaps{40, 64 * 1024, -1, "plain text ", 3};
// Far more than any socket buffer holds.
const Shape kEndless{4000, 1024 * 1024, -1, "plain text "};

// The chunks of a raw chunked body, decoded; nothing when the body is not complete.
std::optional<std::vector<std::string>> chunksOf(const std::string& received) {
  size_t at = received.find("\r\n\r\n");
  if (at == std::string::npos) return std::nullopt;
  at += 4;
  std::vector<std::string> chunks;
  for (;;) {
    const size_t line = received.find("\r\n", at);
    if (line == std::string::npos) return std::nullopt;
    const size_t size = std::stoul(received.substr(at, line - at), nullptr, 16);
    at = line + 2;
    if (size == 0) return received.compare(at, std::string::npos, "\r\n") == 0 ? std::optional(chunks) : std::nullopt;
    if (at + size + 2 > received.size()) return std::nullopt;
    chunks.push_back(received.substr(at, size));
    at += size + 2;
  }
}

class StreamedBody : public ::testing::Test {
 protected:
  StreamedBody() : service_({mount(withRoutes(routes_, tally_))}, serviceMiddlewares({})) {}

  static FakeServer& withRoutes(FakeServer& s, const std::shared_ptr<Tally>& tally) {
    auto streamed = [tally](Shape shape) -> ResultHandler {
      return [tally, shape](Request&) -> Task<Result> {
        const bool ascii = shape.filler == kAscii.filler;
        co_return Response::textStream(200, std::make_shared<Pieces>(tally, shape), "text/plain", ascii);
      };
    };
    s.get("/pieces", streamed(kAscii));
    s.get("/pieces/utf8", streamed(kUtf8));
    s.get("/pieces/broken", streamed(kBroken));
    s.get("/pieces/gaps", streamed(kGaps));
    s.get("/pieces/endless", streamed(kEndless));
    s.get("/whole", testing::answer(Result(wholeOf(kAscii))));
    s.get("/whole/utf8", testing::answer(Result(wholeOf(kUtf8))));
    s.get("/whole/gaps", testing::answer(Result(wholeOf(kGaps))));
    return s;
  }
  // Waits until every source has been let go.
  bool sourcesLetGo() {
    for (int i = 0; i < 500 && tally_->alive > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return tally_->alive == 0;
  }
  static std::string get(const std::string& target, const std::string& connection = "keep-alive") {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: " + connection + "\r\n\r\n";
  }

  std::shared_ptr<Tally> tally_ = std::make_shared<Tally>();
  FakeServer routes_;
  TestService service_;
};

TEST_F(StreamedBody, ManyPiecesArriveWholeInChunksWithTheHeadOfTheWholeAnswer) {
  const struct {
    const char* streamed;
    const char* whole;
    const char* contentType;
  } cases[] = {
      {"/pieces", "/whole", "text/plain"},
      {"/pieces/utf8", "/whole/utf8", "text/plain; charset=utf-8"},
      {"/pieces/gaps", "/whole/gaps", "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.streamed);
    auto streamed = service_.call("GET", c.streamed);
    auto whole = service_.call("GET", c.whole);
    EXPECT_EQ(streamed.status, 200);
    EXPECT_EQ(streamed.body, whole.body);
    EXPECT_EQ(streamed.header("content-type"), c.contentType);
    EXPECT_EQ(streamed.header("transfer-encoding"), "chunked");
    EXPECT_FALSE(streamed.hasHeader("content-length"));
    EXPECT_EQ(streamed.header("access-control-allow-origin"), "*");  // the middlewares' headers
    streamed.headers.erase("transfer-encoding");
    whole.headers.erase("content-length");
    EXPECT_EQ(streamed.headers, whole.headers);
  }
  // On the wire: one chunk a piece, and the closing chunk.
  const auto chunks = chunksOf(rawExchange(service_.port(), get("/pieces", "close")).received);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->size(), static_cast<size_t>(kAscii.pieces));
  EXPECT_EQ((*chunks)[7], pieceOf(kAscii, 7));
  EXPECT_TRUE(sourcesLetGo());
}

TEST_F(StreamedBody, HeadAnswersTheHeadAloneAndAsksForNoPiece) {
  const auto head = service_.call("HEAD", "/pieces");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("transfer-encoding"), "chunked");
  EXPECT_EQ(head.header("content-type"), "text/plain");
  EXPECT_TRUE(head.body.empty());
  // The connection goes on straight after the head: the next answer follows it at once.
  const std::string received =
      rawExchange(service_.port(), "HEAD /pieces HTTP/1.1\r\nHost: localhost\r\n\r\n" + get("/whole", "close")).received;
  const size_t second = received.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << received.substr(0, 400);
  EXPECT_EQ(received.find("\r\n\r\n") + 4, second);  // nothing between the head and the next answer
  EXPECT_EQ(tally_->made, 0);
  EXPECT_TRUE(sourcesLetGo());
}

// Also when it asks to keep the connection: a body without a length ends only with it.
TEST_F(StreamedBody, AnHttp10ReaderGetsTheBodyUnchunkedEndedByTheClose) {
  for (const std::string connection : {"", "Connection: keep-alive\r\n"}) {
    SCOPED_TRACE(connection);
    RawConnection reader(service_.port(), "GET /pieces HTTP/1.0\r\nHost: localhost\r\n" + connection + "\r\n");
    std::string received;
    for (std::string more; !(more = reader.read(1 << 20, std::chrono::seconds(5))).empty();) received += more;
    EXPECT_TRUE(reader.closesWithin(std::chrono::seconds(1))) << "the connection stayed open: the body has no end";
    const size_t body = received.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    const std::string head = received.substr(0, body);
    EXPECT_EQ(head.rfind("HTTP/1.0 200", 0), 0u);
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(head.find("Content-Length"), std::string::npos);
    EXPECT_EQ(head.find("keep-alive"), std::string::npos) << head;
    EXPECT_EQ(received.substr(body + 4), wholeOf(kAscii));
  }
}

TEST_F(StreamedBody, AFailureAfterTheHeadCutsTheBodySoThatNoClientTakesItAsComplete) {
  EXPECT_THROW(service_.call("GET", "/pieces/broken"), std::runtime_error);
  const std::string received = rawExchange(service_.port(), get("/pieces/broken")).received;
  EXPECT_EQ(received.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(received.find(pieceOf(kBroken, 2)), std::string::npos);  // the pieces made before went out
  EXPECT_FALSE(chunksOf(received));                                    // no closing chunk: the server closed
  {
    // A client that asked to keep the connection is not left waiting for the rest either.
    RawConnection reader(service_.port(), get("/pieces/broken"));
    EXPECT_TRUE(reader.closesWithin(std::chrono::seconds(5))) << "a cut body was left open";
  }
  EXPECT_EQ(service_.call("GET", "/pieces").body, wholeOf(kAscii));
  EXPECT_TRUE(sourcesLetGo());
}

TEST_F(StreamedBody, AReaderThatStopsIsClosedPastTheStallBoundAndTheBodyLetGo) {
  InputLimits limits = InputLimits::current();
  limits.streamStallSeconds = 1;
  ScopedInputLimits scoped(limits);
  {
    RawConnection reader(service_.port(), get("/pieces/endless"));
    EXPECT_EQ(reader.read(1000).rfind("HTTP/1.1 200", 0), 0u);
    // It reads no more: the pieces made stop at what the sockets' buffers hold, and past the
    // stall bound the service lets the body go and closes.
    EXPECT_TRUE(sourcesLetGo());
    EXPECT_LT(tally_->made, kEndless.pieces / 20);
    EXPECT_TRUE(reader.closesWithin(std::chrono::seconds(10)));  // what was sent, then the end
  }
  EXPECT_EQ(service_.call("GET", "/pieces").body, wholeOf(kAscii));
}

TEST_F(StreamedBody, AReaderThatGoesAwayMidBodyLeavesTheServiceServing) {
  {
    RawConnection reader(service_.port(), get("/pieces/endless"));
    EXPECT_EQ(reader.read(3 * 1024 * 1024).size(), 3u * 1024 * 1024);
  }
  EXPECT_TRUE(sourcesLetGo());
  EXPECT_LT(tally_->made, kEndless.pieces / 20);
  EXPECT_EQ(service_.call("GET", "/pieces").body, wholeOf(kAscii));
}

TEST_F(StreamedBody, TheOriginGuardRefusesBeforeAnyPieceIsMade) {
  const auto refused = service_.call("GET", "/pieces", {"Origin: https://elsewhere.example"});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(tally_->made, 0);
}

}  // namespace
}  // namespace kalvex::server
