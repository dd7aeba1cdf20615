// A connector's GET "/<application>/snapshot" on a real service: on a store of thousands of
// assets that differ, it is written while it is made (a reader that stops leaves the service
// holding a few pieces, not the answer), and its work ends with its client (one gone before or
// after the first bytes, or a HEAD); and its context names the user as the user server has them
// when it is asked, whatever happened since the plug-in connected.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/json.h"
#include "server/support/raw_http.h"
#include "service/connector_servers/connectors_service.h"

namespace kalvex::service {
namespace {

using namespace std::chrono_literals;
using server::testing::HttpResult;
using server::testing::RawConnection;
using testing::ConnectorsService;

constexpr int kAssets = 5000;

// This process's resident memory, in KiB.
size_t residentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    if (key == "VmRSS:") {
      size_t kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

// The most resident memory seen, every 2 ms from a thread of its own, until stopped.
class PeakResident {
 public:
  PeakResident()
      : thread_([this] {
          while (!stop_) {
            peak_ = std::max<size_t>(peak_, residentKib());
            std::this_thread::sleep_for(2ms);
          }
        }) {}
  ~PeakResident() { stop(); }
  size_t stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<size_t> peak_{0};
  std::thread thread_;
};

// The CPU time all of this process's threads have spent.
std::chrono::milliseconds cpuTime() {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const auto ms = [](const timeval& t) { return std::chrono::milliseconds(t.tv_sec * 1000 + t.tv_usec / 1000); };
  return ms(used.ru_utime) + ms(used.ru_stime);
}

// The CPU time once the process has spent next to none for two half seconds in a row (the
// service's work is done), waiting at most two minutes.
std::chrono::milliseconds cpuTimeOnceIdle() {
  auto last = cpuTime();
  int quiet = 0;
  for (const auto end = std::chrono::steady_clock::now() + 120s; quiet < 2 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(500ms);
    const auto now = cpuTime();
    quiet = now - last < 25ms ? quiet + 1 : 0;
    last = now;
  }
  return last;
}

std::string request(const std::string& method, const std::string& target) {
  return method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
}

// Reads a whole answer and drops it; its size.
size_t drained(RawConnection& connection) {
  constexpr size_t kRead = 1 << 20;
  size_t total = 0;
  for (;;) {
    const size_t got = connection.read(kRead, 120s).size();
    total += got;
    if (got < kRead) return total;
  }
}

class SnapshotOfManyAssets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s = new ConnectorsService();
    const std::string connector = s->storeVariedAndConnect(kAssets);
    ASSERT_FALSE(connector.empty());
    snapshot = "/" + connector + "/snapshot";
    // Every asset's text made once, as after any listing; the snapshot is about as long.
    RawConnection listing(s->port(), request("GET", "/assets"));
    listingBytes = drained(listing);
  }
  static void TearDownTestSuite() {
    delete s;
    s = nullptr;
  }

  static inline ConnectorsService* s = nullptr;
  static inline std::string snapshot;
  static inline size_t listingBytes = 0;
};

TEST_F(SnapshotOfManyAssets, AReaderThatStopsLeavesTheServiceHoldingAFewPiecesNotTheAnswer) {
  ASSERT_GT(listingBytes, 64u << 20) << "the answer must be far larger than the pieces";
  cpuTimeOnceIdle();
  const size_t before = residentKib();
  PeakResident peak;
  RawConnection reader(s->port(), request("GET", snapshot));
  const std::string first = reader.read(256 * 1024, 120s);
  ASSERT_EQ(first.rfind("HTTP/1.1 200", 0), 0u) << first.substr(0, 200);
  // What the service makes ahead of a reader that has stopped, it makes meanwhile.
  std::this_thread::sleep_for(1s);
  // Memory handed back meanwhile (the listing's, trimmed late) may take the peak below the start.
  const size_t highest = peak.stop();
  const size_t grown = highest > before ? (highest - before) * 1024 : 0;
  EXPECT_LT(grown, listingBytes / 2) << "the service grew by " << (grown >> 20) << " MiB for an answer of "
                                     << (listingBytes >> 20) << " MiB";
}

TEST_F(SnapshotOfManyAssets, ItsWorkEndsWithAClientGoneBeforeOrAfterTheFirstBytesAndAHeadMakesNoBody) {
  const auto start = cpuTimeOnceIdle();
  {
    RawConnection whole(s->port(), request("GET", snapshot));
    ASSERT_GT(drained(whole), listingBytes / 2);  // the listing's length, give or take its framing
  }
  const auto wholeCost = cpuTimeOnceIdle() - start;

  struct Case {
    const char* name;
    std::string request;
    size_t read;  // bytes read before the client goes
  };
  for (const Case& c : {Case{"gone at once", request("GET", snapshot), 0},
                        Case{"gone after the first bytes", request("GET", snapshot), 64 * 1024},
                        Case{"HEAD", request("HEAD", snapshot), 1 << 20}}) {
    SCOPED_TRACE(c.name);
    const auto from = cpuTimeOnceIdle();
    {
      RawConnection client(s->port(), c.request);
      if (c.read > 0) {
        const std::string got = client.read(c.read, 120s);
        EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got.substr(0, 200);
      }
    }
    const auto cost = cpuTimeOnceIdle() - from;
    EXPECT_LT(cost, wholeCost / 4) << "a whole snapshot took " << wholeCost.count() << " ms of CPU; this one "
                                   << cost.count() << " ms";
  }
}

// The user in the snapshot's context: the id and email, or null when nobody is signed in.
Json snapshotUser(ConnectorsService& s, const std::string& connector) {
  const HttpResult answer = s.call("GET", "/" + connector + "/snapshot");
  EXPECT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  const Json context = parseJson(answer.body)["context"];
  if (!context.contains("user")) return Json();
  return Json{{"id", context["user"]["id"]}, {"email", context["user"]["email"]}};
}

TEST(ConnectorSnapshotUser, NamesTheUserAsTheUserServerHasThemWhenItIsAsked) {
  ConnectorsService s;
  // Signed in before this run of the service: nothing has told the process yet.
  s.signIn("g1");
  const HttpResult connected = s.call(
      "POST", "/connect", Json{{"application", {{"name", "VS_CODE"}, {"version", "1.0.0"}, {"platform", "LINUX"}}}}.dump());
  ASSERT_EQ(connected.status, 200) << connected.body;
  const std::string connector = parseJson(connected.body)["application"]["id"];
  EXPECT_EQ(snapshotUser(s, connector), (Json{{"id", "g1"}, {"email", "g1@example.com"}}));

  Json profile = parseJson(s.call("GET", "/user").body)["user"];
  profile["email"] = "changed@example.com";
  ASSERT_EQ(s.call("POST", "/user/update", profile.dump()).status, 200);
  EXPECT_EQ(snapshotUser(s, connector), (Json{{"id", "g1"}, {"email", "changed@example.com"}})) << "after an update";

  s.signOut("g1");
  EXPECT_EQ(snapshotUser(s, connector), Json()) << "after a sign-out";

  s.signIn("g2");
  EXPECT_EQ(snapshotUser(s, connector), (Json{{"id", "g2"}, {"email", "g2@example.com"}})) << "after a sign-in";
}

}  // namespace
}  // namespace kalvex::service
