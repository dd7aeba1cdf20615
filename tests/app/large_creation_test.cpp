// One large creation against the real executable: a 16 MiB text fragment is created, answered
// and listed with its text whole, while the service's peak resident memory (VmHWM of
// /proc/<pid>/status) rises by less than 100 MiB over its peak before the request: a few
// copies of the text, not one per step.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/service_process.h"
#include "common/json.h"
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
std::string prose(size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (int line = 0; text.size() < bytes; ++line) {
    text += "Line " + std::to_string(line) + ": the review of the quarterly notes moves to Thursday afternoon.\n";
  }
  text.resize(bytes);
  return text;
}

TEST(LargeCreation, SixteenMiBTextIsHeldAFewTimesOver) {
  testing::TempDir home;
  testing::ServiceProcess service(home.path(), "dbMode=LOCAL\n");
  const auto found = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(found) << service.output();
  const auto port = static_cast<unsigned>(std::stoul(*found));
  auto post = [&](const std::string& path, const std::string& body) {
    // A loaded machine classifies slowly; the bound is for a stuck request only.
    return server::testing::httpCall(port, "POST", path, {"Content-Type: application/json"}, body,
                                     std::chrono::seconds(600));
  };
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

}  // namespace
}  // namespace kalvex::service
