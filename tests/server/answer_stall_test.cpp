// A client that sends a request and then takes none of its answer does not hold the connection
// (and the answer's memory) for ever: past the stall time the listener cuts it off. One that keeps
// reading, however slowly, is never cut, whether the answer is whole or written in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/http/body_source.h"
#include "server/runtime/pipeline.h"
#include "server/support/raw_http.h"
#include "server/support/scoped_input_limits.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;

InputLimits oneSecondStall() {
  InputLimits limits;
  limits.streamStallSeconds = 1;
  return limits;
}

TEST(AnswerStall, AClientThatTakesNoneOfAnAnswerIsCutOffAfterTheStallTime) {
  testing::ScopedInputLimits limits(oneSecondStall());
  constexpr size_t kAnswer = 32u * 1024 * 1024;  // far more than both sockets' buffers hold
  testing::FakeServer routes;
  routes.get("/big", testing::answer(std::string(kAnswer, 'x')));
  testing::TestService service({mount(routes)}, serviceMiddlewares({}));
  testing::RawConnection client(service.port(), "GET /big HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::this_thread::sleep_for(3s);  // taking nothing, past the stall time
  const std::string received = client.read(kAnswer + 4096, 5s);
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), kAnswer) << "the whole answer waited for a client that took none of it";
}

// The stall time bounds a pause, not the whole answer: a reader that keeps taking bytes, however
// slowly, is served to the end.
TEST(AnswerStall, AClientThatKeepsTakingASlowAnswerGetsAllOfIt) {
  testing::ScopedInputLimits limits(oneSecondStall());
  constexpr size_t kAnswer = 32u * 1024 * 1024;
  testing::FakeServer routes;
  routes.get("/big", testing::answer(std::string(kAnswer, 'x')));
  testing::TestService service({mount(routes)}, serviceMiddlewares({}));
  testing::RawConnection client(service.port(), "GET /big HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::string received;
  // About three seconds in all, three times the stall time, never more than a fifth of it idle;
  // the head makes the whole more than the body alone.
  while (received.size() <= kAnswer) {
    std::this_thread::sleep_for(200ms);
    const std::string more = client.read(std::min(kAnswer / 16, kAnswer + 1 - received.size()), 5s);
    if (more.empty()) break;
    received += more;
  }
  EXPECT_GT(received.size(), kAnswer) << "a reader that kept reading was cut off";
}

// An answer made while it is written, of `count` pieces of `bytes` each.
class EvenPieces : public BodySource {
 public:
  EvenPieces(int count, size_t bytes) : left_(count), bytes_(bytes) {}
  Task<std::optional<std::string>> next() override {
    if (left_ == 0) co_return std::nullopt;
    --left_;
    co_return std::optional<std::string>(std::string(bytes_, 'x'));
  }

 private:
  int left_;
  size_t bytes_;
};

// Far more than both sockets' buffers hold (several times, for the reader that stops, whose
// receive buffer is small): the service is still writing pieces while the reader is slow.
constexpr int kPieces = 24;
constexpr size_t kPieceBytes = 512 * 1024;

// The bytes of a whole chunked answer of kPieces pieces past its head, the last chunk included.
size_t chunkedBody() {
  char size[32];
  const int digits = std::snprintf(size, sizeof size, "%zx", kPieceBytes);
  return kPieces * (static_cast<size_t>(digits) + 2 + kPieceBytes + 2) + 5;
}

// What a client got of an answer before the connection ended, reading at full speed but for
// `slowBytes` once `slowFrom` have come, taken in 4 KiB reads, one every `pause`.
// `systemBuffer`: the system's receive buffer, as a real client's: its kernel opens its window in
// steps of tens of kilobytes, far apart for a slow reader, and may grow it to hold megabytes;
// otherwise a small fixed one.
std::string readSlowingDown(unsigned port, size_t slowFrom, size_t slowBytes, std::chrono::milliseconds pause,
                            bool systemBuffer = true) {
  testing::RawConnection client(port, "GET /pieces HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n",
                                systemBuffer);
  std::string received;
  std::optional<size_t> slowedAt;
  for (;;) {
    if (!slowedAt && received.size() >= slowFrom) slowedAt = received.size();
    const bool slow = slowedAt && received.size() - *slowedAt < slowBytes;
    if (slow) std::this_thread::sleep_for(pause);
    const std::string more = client.readSome(slow ? 4096 : 64 * 1024, std::chrono::seconds(5));
    if (more.empty()) return received;
    received += more;
  }
}

// Whether `received` is a whole chunked answer of kPieces pieces.
bool wholeChunked(const std::string& received) {
  const size_t head = received.find("\r\n\r\n");
  return head != std::string::npos && received.size() - head - 4 == chunkedBody() &&
         received.ends_with("\r\n0\r\n\r\n");
}

// A reader slower than one piece per stall time, whose kernel opens its window in steps further
// apart than that time, is still reading: it gets the whole answer. One that stops as long is
// cut once the stall time has passed.
TEST(AnswerStall, AReaderSlowerThanAPiecePerStallTimeGetsTheWholeAnswerAndOneThatStopsIsCut) {
  testing::ScopedInputLimits limits(oneSecondStall());
  testing::FakeServer routes;
  routes.get("/pieces", [](Request&) -> Task<Result> {
    co_return Response::textStream(200, std::make_shared<EvenPieces>(kPieces, kPieceBytes), "text/plain", true);
  });
  testing::TestService service({mount(routes)}, serviceMiddlewares({}));
  constexpr size_t kStopAt = 256 * 1024;
  std::string slow, stopped;
  {
    std::vector<std::jthread> readers;
    // About 100 KB/s for six seconds: a piece takes five.
    readers.emplace_back([&] { slow = readSlowingDown(service.port(), 0, 600 * 1024, std::chrono::milliseconds(40)); });
    // One read after three seconds of nothing. Its receive buffer is small: a system-sized one may
    // grow to hold the rest of the answer, and the service would never wait on that reader.
    readers.emplace_back([&] { stopped = readSlowingDown(service.port(), kStopAt, 1, std::chrono::seconds(3), false); });
  }
  EXPECT_TRUE(wholeChunked(slow)) << "cut after " << slow.size() << " bytes";
  EXPECT_FALSE(wholeChunked(stopped)) << "a reader that took nothing for three times the stall time got the whole answer";
  EXPECT_GT(stopped.size(), kStopAt);
}

}  // namespace
}  // namespace kalvex::server
