// Freed heap memory given back after large answers, request bodies and messages: once for what
// comes while a trim is pending.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "server/http/body_source.h"
#include "server/http/freed_memory.h"
#include "server/http/websocket.h"
#include "server/runtime/pipeline.h"
#include "server/support/loop_thread.h"
#include "server/support/raw_http.h"
#include "server/support/test_service.h"
#include "server/support/websocket_client.h"

namespace kalvex::server {
namespace {

using testing::FakeServer;
using testing::TestService;

// Waits until `count` trims have run in this process, at most `limit`; the count reached.
size_t releasesWithin(size_t count, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (freedMemoryReleases() < count && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return freedMemoryReleases();
}

TEST(FreedMemory, LargeAnswersRequestBodiesAndMessagesAreEachFollowedByATrimSmallOnesByNone) {
  FakeServer s;
  const std::string large(kLargeTransientBytes, 'x');
  s.get("/small", testing::answer(Result(Response::text(200, "small"))));
  s.get("/large", testing::answer(Result(Response::text(200, large))));
  s.post("/echo", [](Request&) -> Task<Result> { co_return Result(Response::text(200, "got it")); });
  std::shared_ptr<WebSocket> opened;
  s.get("/stream", webSocketHandler([&](std::shared_ptr<WebSocket> socket) {
    opened = socket;
    socket->send(large);
  }));
  TestService service({mount(s)}, serviceMiddlewares({}));
  const size_t before = freedMemoryReleases();

  for (int i = 0; i < 3; ++i) ASSERT_EQ(service.call("GET", "/small").status, 200);
  EXPECT_EQ(releasesWithin(before + 1, kFreedMemoryDelay + std::chrono::milliseconds(500)), before)
      << "small answers do not trim";

  ASSERT_EQ(service.call("GET", "/large").body.size(), large.size());
  EXPECT_EQ(releasesWithin(before + 1, std::chrono::seconds(10)), before + 1) << "a large answer";
  ASSERT_EQ(service.call("POST", "/echo", {"Content-Type: text/plain"}, large).status, 200);
  EXPECT_EQ(releasesWithin(before + 2, std::chrono::seconds(10)), before + 2) << "a large request body";

  asio::io_context io;
  testing::ClientSocket ws(io);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(service.port())));
  ws.handshake("localhost:" + std::to_string(service.port()), "/stream");
  EXPECT_EQ(testing::readTextWithin(io, ws, "The large message").size(), large.size());
  EXPECT_EQ(releasesWithin(before + 3, std::chrono::seconds(10)), before + 3) << "a large message";
  ws.close(beast::websocket::close_code::normal);
  service.loop().call([&opened] {
    opened.reset();
    return 0;
  });
}

// Catches the count toward the next trim kept across a trim: small answers after one large
// answer's trim add up from nothing, and start none.
TEST(FreedMemory, SmallAnswersAfterALargeOnesTrimStartNoFurtherTrim) {
  FakeServer s;
  s.get("/small", testing::answer(Result(Response::text(200, "small"))));
  s.get("/large", testing::answer(Result(Response::text(200, std::string(kLargeTransientBytes, 'x')))));
  TestService service({mount(s)}, serviceMiddlewares({}));
  const size_t before = freedMemoryReleases();

  ASSERT_EQ(service.call("GET", "/large").status, 200);
  ASSERT_EQ(releasesWithin(before + 1, std::chrono::seconds(10)), before + 1) << "the large answer's trim";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(service.call("GET", "/small").status, 200);
  EXPECT_EQ(releasesWithin(before + 2, kFreedMemoryDelay + std::chrono::milliseconds(500)), before + 1);
}

TEST(FreedMemory, LargeTransientsWhileATrimIsPendingShareIt) {
  testing::LoopThread loop;
  const size_t before = freedMemoryReleases();
  loop.call([&loop] {
    for (int i = 0; i < 3; ++i) releaseFreedMemoryLater(loop.executor(), kLargeTransientBytes);
    return 0;
  });
  EXPECT_EQ(releasesWithin(before + 1, std::chrono::seconds(10)), before + 1);
  EXPECT_EQ(releasesWithin(before + 2, kFreedMemoryDelay + std::chrono::milliseconds(500)), before + 1);
}

// A large body of which the client takes a few kilobytes before it goes away: the work it stood
// for was done all the same.
class LargeBody : public BodySource {
 public:
  Task<std::optional<std::string>> next() override {
    if (sent_ * kPiece >= bytes()) co_return std::nullopt;
    ++sent_;
    co_return std::string(kPiece, 'x');
  }
  size_t bytes() const override { return 2 * kLargeTransientBytes; }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  size_t sent_ = 0;
};

TEST(FreedMemory, ALargeAnswerLeftMidwayIsFollowedByATrim) {
  FakeServer s;
  s.get("/large", [](Request&) -> Task<Result> {
    co_return Result(Response::textStream(200, std::make_shared<LargeBody>(), "text/plain", true));
  });
  TestService service({mount(s)}, serviceMiddlewares({}));
  const size_t before = freedMemoryReleases();
  {
    testing::RawConnection left(service.port(), "GET /large HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_GE(left.read(8 * 1024).size(), 8u * 1024);
  }
  EXPECT_EQ(releasesWithin(before + 1, std::chrono::seconds(10)), before + 1);
}

TEST(FreedMemory, TransientsBelowTheBoundAddUpToATrim) {
  testing::LoopThread loop;
  const size_t before = freedMemoryReleases();
  loop.call([&loop] {
    releaseFreedMemoryLater(loop.executor(), kLargeTransientBytes / 2);
    return 0;
  });
  EXPECT_EQ(releasesWithin(before + 1, kFreedMemoryDelay + std::chrono::milliseconds(500)), before) << "one half";
  loop.call([&loop] {
    releaseFreedMemoryLater(loop.executor(), kLargeTransientBytes / 2);
    return 0;
  });
  EXPECT_EQ(releasesWithin(before + 1, std::chrono::seconds(10)), before + 1) << "two halves";
}

TEST(FreedMemory, ATrimGivesBackFreePagesInsideTheHeap) {
  // Many small blocks freed while the last one stays: the heap's top cannot shrink, so only a
  // trim of the free pages inside it gives the memory back.
  constexpr size_t kBlock = 1024, kBlocks = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks;
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks.emplace_back(new char[kBlock]);
    std::memset(blocks.back().get(), 1, kBlock);
  }
  auto last = std::move(blocks.back());
  blocks.clear();
  blocks.shrink_to_fit();
  EXPECT_GT(releaseFreedMemoryNow(), kBlock * kBlocks / 2);
  EXPECT_EQ(last[kBlock - 1], 1);
}

}  // namespace
}  // namespace kalvex::server
