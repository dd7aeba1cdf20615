// The offline analytics queue: its bound, the order kept by a replay that stops at a failure,
// and one replay at a time.
#include "service/connector_servers/offline_analytics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/loop/loop_future.h"
#include "server/support/loop_thread.h"

namespace kalvex::service {
namespace {

using server::testing::LoopThread;

analytics::TrackedSegmentEvent event(const std::string& name) {
  return analytics::TrackedSegmentEvent{.anonymousId = "os", .event = name, .context = {}, .integrations = {},
                                        .properties = {}};
}

std::vector<std::string> names(const OfflineAnalytics& queue) {
  std::vector<std::string> out;
  for (const auto& e : queue.events()) out.push_back(e.event.get());
  return out;
}

// A stand-in analytics service: records every send, fails the names it is told to, and can
// hold a send until released.
struct Analytics {
  std::vector<std::string> sent;
  std::set<std::string> failing;
  std::string holdOn;
  server::LoopFuture<bool> release;
  server::LoopFuture<bool> holding;

  OfflineAnalytics::Send send() {
    return [this](const analytics::TrackedSegmentEvent& e) -> server::Task<void> {
      const std::string name = e.event.get();
      sent.push_back(name);
      if (name == holdOn) {
        holding.setValue(true);
        co_await release.get();
      }
      if (failing.contains(name)) throw std::runtime_error("analytics is away");
    };
  }
};

TEST(OfflineAnalytics, AFullQueueDropsItsOldestEvents) {
  OfflineAnalytics queue(3);
  for (const char* name : {"e1", "e2", "e3", "e4", "e5"}) queue.enqueue(event(name));
  EXPECT_EQ(names(queue), (std::vector<std::string>{"e3", "e4", "e5"}));
}

TEST(OfflineAnalytics, AReplayStopsAtTheFirstFailureAndPutsTheRestBackAheadOfNewEvents) {
  LoopThread loop;
  OfflineAnalytics queue;
  Analytics analytics;
  analytics.failing = {"e2"};
  analytics.holdOn = "e2";
  loop.call([&] {
    for (const char* name : {"e1", "e2", "e3"}) queue.enqueue(event(name));
    boost::asio::co_spawn(loop.io(), queue.replay(analytics.send()), boost::asio::detached);
    return 0;
  });
  loop.run(analytics.holding.get());
  // A send that fails while the replay runs is queued behind what the replay puts back.
  loop.call([&] {
    queue.enqueue(event("e4"));
    analytics.release.setValue(true);
    return 0;
  });
  loop.run([&]() -> server::Task<void> {
    while (queue.replaying()) co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
  }());
  loop.call([&] {
    EXPECT_EQ(analytics.sent, (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(names(queue), (std::vector<std::string>{"e2", "e3", "e4"}));
    return 0;
  });

  // The network returns again and analytics answers: everything goes out, in order.
  analytics.failing.clear();
  analytics.sent.clear();
  loop.run(queue.replay(analytics.send()));
  EXPECT_EQ(analytics.sent, (std::vector<std::string>{"e2", "e3", "e4"}));
  EXPECT_TRUE(queue.events().empty());
}

TEST(OfflineAnalytics, OneReplayAtATimeAndEventsQueuedMeanwhileFollow) {
  LoopThread loop;
  OfflineAnalytics queue;
  Analytics analytics;
  analytics.holdOn = "e1";
  loop.call([&] {
    queue.enqueue(event("e1"));
    boost::asio::co_spawn(loop.io(), queue.replay(analytics.send()), boost::asio::detached);
    return 0;
  });
  loop.run(analytics.holding.get());
  loop.call([&] {
    queue.enqueue(event("e2"));
    return 0;
  });
  // Asked again while the first runs: it sends nothing itself.
  loop.run(queue.replay(analytics.send()));
  loop.call([&] {
    EXPECT_EQ(analytics.sent, (std::vector<std::string>{"e1"}));
    analytics.release.setValue(true);
    return 0;
  });
  loop.run([&]() -> server::Task<void> {
    while (queue.replaying()) co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
  }());
  loop.call([&] {
    EXPECT_EQ(analytics.sent, (std::vector<std::string>{"e1", "e2"})) << "the running replay went round again";
    EXPECT_TRUE(queue.events().empty());
    return 0;
  });
}

}  // namespace
}  // namespace kalvex::service
