// The request-log lines: their form, and one line per request through the live pipeline.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "server/middleware/request_logging.h"
#include "server/runtime/pipeline.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::FakeServer;
using testing::TestService;

TEST(RequestLogLine, Form) {
  EXPECT_EQ(elapsedText(4512us), "0:00:00.004512");
  EXPECT_EQ(elapsedText(3h + 2min + 1s + 7us), "3:02:01.000007");
  EXPECT_EQ(maskedQuery("code=abc&state=x&flag"), "code=********&state=********&flag");

  // Local times are written as this zone's wall clock.
  setenv("TZ", "UTC", 1);
  tzset();
  const DateTime start = DateTime::parseIso("2026-02-01T09:05:03.250Z").toLocal();
  EXPECT_EQ(requestLogLine(start, 4512us, "GET", 200, "/assets", ""),
            "2026-02-01T09:05:03.250  0:00:00.004512 GET     [200] /assets");
  EXPECT_EQ(requestLogLine(start, 4512us, "OPTIONS", 404, "/pkce/response/code", "code=secret"),
            "2026-02-01T09:05:03.250  0:00:00.004512 OPTIONS [404] /pkce/response/code?code=********");
  // A long elapsed time and a long method take their own width; nothing is cut.
  EXPECT_EQ(requestLogLine(start, 123h + 4us, "PROPFIND", 503, "/", "a=1&b"),
            "2026-02-01T09:05:03.250 123:00:00.000004 PROPFIND [503] /?a=********&b");
  EXPECT_EQ(requestFailureLine(start, 4512us, "POST", "/x", "", "boom"),
            "2026-02-01T09:05:03.250\t0:00:00.004512\tPOST\t/x\nboom");
}

TEST(RequestLogging, OneDebugLinePerAnswerAndOneErrorLinePerFailure) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_pattern("%l|%v");
  auto previous = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>("requests", sink);
  logger->set_level(spdlog::level::debug);
  spdlog::set_default_logger(logger);
  {
    FakeServer server;
    server.get("/assets", answer("list"));
    server.get("/fails", [](Request&) -> Task<Result> {
      throw std::runtime_error("handler failed");
      co_return Result("never");
    });
    TestService service({mount(server)}, serviceMiddlewares({}));
    EXPECT_EQ(service.call("GET", "/assets?search=x").status, 200);
    EXPECT_EQ(service.call("GET", "/fails").status, 500);
  }
  spdlog::set_default_logger(previous);

  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << out.str();  // the failure line carries its text on a second line
  EXPECT_EQ(lines[0].rfind("debug|", 0), 0u);
  EXPECT_TRUE(lines[0].ends_with(" GET     [200] /assets?search=********")) << lines[0];
  EXPECT_EQ(lines[1].rfind("error|", 0), 0u);
  EXPECT_TRUE(lines[1].ends_with("\tGET\t/fails")) << lines[1];
  EXPECT_EQ(lines[2], "handler failed");
}

}  // namespace
}  // namespace kalvex::server
