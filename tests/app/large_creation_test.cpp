// Large creations against the real executable: a 16 MiB text fragment is created, answered
// and listed with its text whole, while the service's peak resident memory (VmHWM of
// /proc/<pid>/status) rises by less than 100 MiB over its peak before the request: a few
// copies of the text, not one per step. A 60 MiB text is created, listed and read by itself
// while the health route is asked every few milliseconds from another thread: no answer waits
// a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/service_process.h"
#include "common/json.h"
#include "server/support/health_probe.h"
#include "server/support/http_call.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

const Json kApplication{{"id", "app-1"}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                        {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};

// The process's peak resident memory so far, in KiB.
long peakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

std::string fragmentSeed(const std::string& text) {
  return Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", kApplication}, {"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}}
      .dump();
}

// Prose lines, each numbered, to `bytes` bytes.
// The text with each relative time ("readable":"… ago") emptied.
std::string withoutRelativeTimes(const std::string& body) {
  static constexpr std::string_view kKey = "\"readable\":\"";
  std::string out;
  out.reserve(body.size());
  size_t from = 0;
  for (size_t at; (at = body.find(kKey, from)) != std::string::npos;) {
    const size_t value = at + kKey.size();
    const size_t end = body.find('"', value);
    if (end == std::string::npos) break;
    const bool relative = std::string_view(body).substr(value, end - value).ends_with(" ago");
    out.append(body, from, value - from);
    if (!relative) out.append(body, value, end - value);
    from = end;
  }
  out.append(body, from, std::string::npos);
  return out;
}

std::string prose(size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (int line = 0; text.size() < bytes; ++line) {
    text += "Line " + std::to_string(line) + ": the review of the quarterly notes moves to Thursday afternoon.\n";
  }
  text.resize(bytes);
  return text;
}

// The service started in a scratch home, its port once it serves.
class LargeCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(found) << service.output();
    port = static_cast<unsigned>(std::stoul(*found));
  }
  server::testing::HttpResult call(const char* method, const std::string& path, const std::string& body = "") {
    // A loaded machine classifies slowly; the bound is for a stuck request only.
    return server::testing::httpCall(port, method, path, {"Content-Type: application/json"}, body,
                                     std::chrono::seconds(600));
  }
  server::testing::HttpResult post(const std::string& path, const std::string& body) { return call("POST", path, body); }

  testing::TempDir home;
  testing::ServiceProcess service{home.path(), "dbMode=LOCAL\n"};
  unsigned port = 0;
};

TEST_F(LargeCreation, SixteenMiBTextIsHeldAFewTimesOver) {
  ASSERT_EQ(post("/applications/register", kApplication.dump()).status, 200);
  // The models load with the first creation: that belongs to the idle peak.
  ASSERT_EQ(post("/assets/create", fragmentSeed("Remember to bring a warm coat.")).status, 200);
  const long idle = peakKiB(service.pid());

  const std::string text = prose(16u << 20);
  const auto created = post("/assets/create", fragmentSeed(text));
  const long peak = peakKiB(service.pid());
  ASSERT_EQ(created.status, 200) << created.body.substr(0, 200);
  EXPECT_LT(peak - idle, 100L * 1024) << "peak " << peak / 1024 << " MiB, idle peak " << idle / 1024 << " MiB";

  const Json asset = parseJson(created.body);
  const Json& format = asset["formats"]["iterable"][0];
  EXPECT_EQ(format["classification"]["generic"], "TEXT");
  EXPECT_TRUE(format["fragment"]["string"]["raw"] == text) << "the answer's text differs";
  EXPECT_TRUE(asset["original"]["reference"]["fragment"]["string"]["raw"] == text);

  const auto listed = server::testing::httpCall(port, "GET", "/assets", {}, "", std::chrono::seconds(600));
  ASSERT_EQ(listed.status, 200);
  const Json listing = parseJson(listed.body);
  bool seen = false;
  for (const auto& each : listing["iterable"]) {
    if (each["id"] != asset["id"]) continue;
    seen = true;
    EXPECT_TRUE(each["formats"]["iterable"][0]["fragment"]["string"]["raw"] == text) << "the listed text differs";
  }
  EXPECT_TRUE(seen);
}

TEST_F(LargeCreation, SixtyMiBTextCreatedAndListedWhileHealthAnswers) {
  ASSERT_EQ(call("POST", "/applications/register", kApplication.dump()).status, 200);
  ASSERT_EQ(call("POST", "/assets/create", fragmentSeed("Remember to bring a warm coat.")).status, 200);
  const std::string text = prose(60u << 20);
  const std::string seed = fragmentSeed(text);

  server::testing::HealthProbe probe(port, std::chrono::seconds(30));
  const auto created = call("POST", "/assets/create", seed);
  ASSERT_EQ(created.status, 200) << created.body.substr(0, 200);
  const auto listed = call("GET", "/assets");
  const std::string id = parseJson(created.body)["id"];
  const auto single = call("GET", "/asset/" + id);
  const auto plural = call("GET", "/assets/" + id);
  const long longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(probe.stop()).count();
  ASSERT_EQ(listed.status, 200);
  ASSERT_EQ(single.status, 200);
  ASSERT_EQ(plural.status, 200);
  // A CI bound: the loop was never kept from the probe for long (the benchmark gives the figure).
  EXPECT_LT(longestMs, 1000) << "over " << probe.answers() << " answers";
  EXPECT_GT(probe.answers(), 10);
  EXPECT_EQ(probe.failures(), 0);

  // Each route answers the asset's text as the listing holds it (first there). The texts of how
  // long ago each time was move on between the answers ("a moment ago" becomes "a minute ago" at
  // 45 s, which a loaded machine reaches), so they are left out of the comparison.
  const std::string one = withoutRelativeTimes(single.body), other = withoutRelativeTimes(plural.body);
  if (one != other) {
    const auto at = std::mismatch(one.begin(), one.end(), other.begin(), other.end()).first - one.begin();
    ADD_FAILURE() << "the two routes differ at " << at << " of " << one.size() << " / " << other.size() << ": "
                  << one.substr(at > 200 ? at - 200 : 0, 400) << "\n---\n" << other.substr(at > 200 ? at - 200 : 0, 400);
  }
  const std::string_view opening = "{\"iterable\":[";
  EXPECT_EQ(withoutRelativeTimes(listed.body).compare(opening.size(), one.size(), one), 0);
  const Json listing = parseJson(listed.body);
  ASSERT_EQ(listing["iterable"].size(), 2u);
  const Json& each = listing["iterable"][0];
  EXPECT_EQ(each["id"], id);
  EXPECT_TRUE(each["formats"]["iterable"][0]["fragment"]["string"]["raw"] == text) << "the listed text differs";
  EXPECT_TRUE(each["original"]["reference"]["fragment"]["string"]["raw"] == text);
  EXPECT_TRUE(each["preview"]["base"]["reference"]["fragment"]["string"]["raw"] == text);
}

}  // namespace
}  // namespace kalvex::service
