// Tracking over the running service while analytics is away: the plug-in is answered "OK", the
// events wait in the offline queue, and they are replayed in order each time the connectivity
// probe finds the network again, a replay stopping at its first failure.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/connector_service.h"
#include "app/probe_target.h"
#include "common/json.h"
#include "service/fake_http_server.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

using namespace std::chrono_literals;
using testing::ProbeTarget;
using testing::Service;

// Analytics that fails the track calls the test names (or all of them) and accepts the rest.
class Analytics {
 public:
  Analytics() {
    server_.respondWith([this](const testing::RecordedRequest& request) {
      std::lock_guard lock(mutex_);
      if (request.target == "/v1/track") {
        const std::string name = parseJson(request.body)["event"];
        if (away_ || failOnce_.erase(name) > 0) return testing::FakeAnswer{503, R"({"success":false})"};
      }
      return testing::FakeAnswer{200, R"({"success":true})"};
    });
  }
  std::string base() const { return server_.base(); }
  void setAway(bool away) {
    std::lock_guard lock(mutex_);
    away_ = away;
  }
  void failOnce(const std::string& name) {
    std::lock_guard lock(mutex_);
    failOnce_.insert(name);
  }
  // The names of the track calls received, in order.
  std::vector<std::string> tracks() {
    std::vector<std::string> names;
    for (const auto& request : server_.requests()) {
      if (request.target == "/v1/track") names.push_back(parseJson(request.body)["event"]);
    }
    return names;
  }
  bool waitForTracks(size_t count) {
    for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
      if (tracks().size() >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  testing::FakeHttpServer server_;
  std::mutex mutex_;
  bool away_ = false;
  std::set<std::string> failOnce_;
};

std::string interaction(const std::string& name) {
  return Json{{"interaction", {{"description", name}}}}.dump();
}

std::vector<std::string> from(const std::vector<std::string>& all, size_t first) {
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
}

TEST(ConnectorTracking, FailedEventsAreReplayedInOrderWhenTheNetworkReturnsAndAFailureKeepsTheRestQueued) {
  testing::TempDir home;
  Analytics analytics;
  ProbeTarget probe;
  Service service(home.path(), "dbMode=LOCAL\nsegmentEndpoint=" + analytics.base() +
                                   "\nsegmentWriteKey=tracking-test-key\nconnectivityIntervalMs=100\n" +
                                   probe.setting());
  ASSERT_NE(service.port(), 0u) << service.output();
  ASSERT_TRUE(service.waitForOutput("Internet connectivity: unreachable")) << service.output();
  const std::string id = service.identity("VS_CODE");
  service.json("POST", "/connect", testing::connectBody("VS_CODE"));

  // Three sends fail: each is still answered "OK".
  analytics.setAway(true);
  for (const char* name : {"first_event", "second_event", "third_event"}) {
    const auto answer = service.call("POST", "/" + id + "/track", interaction(name));
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body, R"("OK")");
  }
  ASSERT_TRUE(analytics.waitForTracks(3));
  EXPECT_EQ(analytics.tracks(), (std::vector<std::string>{"first_event", "second_event", "third_event"}));

  // The network returns; on the replay the second fails again and stops it.
  analytics.setAway(false);
  analytics.failOnce("second_event");
  probe.open();
  ASSERT_TRUE(service.waitForOutput("Replaying queued analytics events stopped")) << service.output();
  EXPECT_EQ(from(analytics.tracks(), 3), (std::vector<std::string>{"first_event", "second_event"}));

  // Lost and found again: the second and third, still queued, go out in order.
  probe.close();
  ASSERT_TRUE(service.waitForOutput("Internet connectivity: unreachable", 2)) << service.output();
  EXPECT_EQ(analytics.tracks().size(), 5u) << "nothing is replayed while the network is away";
  probe.open();
  ASSERT_TRUE(service.waitForOutput("Sent 2 queued analytics events")) << service.output();
  EXPECT_EQ(from(analytics.tracks(), 5), (std::vector<std::string>{"second_event", "third_event"}));

  // Once found, a send that succeeds queues nothing: the next return replays nothing.
  EXPECT_EQ(service.call("POST", "/" + id + "/track", interaction("fourth_event")).status, 200);
  probe.close();
  ASSERT_TRUE(service.waitForOutput("Internet connectivity: unreachable", 3)) << service.output();
  probe.open();
  ASSERT_TRUE(service.waitForOutput("Internet connectivity: reachable", 3)) << service.output();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(from(analytics.tracks(), 7), (std::vector<std::string>{"fourth_event"}));
}

}  // namespace
}  // namespace kalvex::service
