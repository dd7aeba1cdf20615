// A client that sends a request and then takes none of its answer does not hold the connection
// (and the answer's memory) for ever: past the stall time the listener cuts it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace kalvex::server
