/*
 * Checks StateStream's delivery rules and ServerState's start-up text. After two listeners attach,
 * the boot callback has run once. An added state reaches each listener attached at that moment,
 * and a listener attached later receives none of it. An error added to the stream reaches a
 * listener's error callback. The start-up text shows the start-up time truncated to whole
 * milliseconds.
 */
#include "service/state_stream.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kalvex::service {
namespace {

TEST(StateStream, FirstListenerStartsBootAndNothingIsReplayed) {
  int boots = 0;
  StateStream stream([&] { ++boots; });
  std::vector<uint16_t> seen;
  auto first = stream.listen([&](const ServerState& s) { seen.push_back(s.port); });
  auto second = stream.listen([&](const ServerState& s) { seen.push_back(s.port); });
  EXPECT_EQ(boots, 1);
  stream.add(ServerState{5323, std::chrono::microseconds(1999)});
  EXPECT_EQ(seen, (std::vector<uint16_t>{5323, 5323}));
  auto late = stream.listen([&](const ServerState& s) { seen.push_back(s.port); });
  EXPECT_EQ(seen.size(), 2u);  // a late listener receives nothing of the past

  std::string error;
  auto failing = stream.listen([](const ServerState&) {},
                               [&](std::exception_ptr e) {
                                 try {
                                   std::rethrow_exception(e);
                                 } catch (const std::exception& x) {
                                   error = x.what();
                                 }
                               });
  stream.addError(std::make_exception_ptr(std::runtime_error("no port")));
  EXPECT_EQ(error, "no port");
}

TEST(ServerState, StartUpTextShowsWholeMilliseconds) {
  EXPECT_EQ((ServerState{5323, std::chrono::microseconds(1999)}.startUpText()),
            "Serving data on port 5323\nStarted in 1ms");
  // 1234900 µs is 1234.9 ms and shows as 1234ms, just as 1999 µs above shows as 1ms: the fraction
  // is dropped, not rounded.
  EXPECT_EQ((ServerState{1000, std::chrono::microseconds(1234900)}.startUpText()),
            "Serving data on port 1000\nStarted in 1234ms");
}

}  // namespace
}  // namespace kalvex::service
