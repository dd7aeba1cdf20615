// The request-log lines: their form, and one line per request through the live pipeline.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "database/store_closed_error.h"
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

// The lines logged at debug level and above while it lives, each as "<level>|<text>".
class CapturedLines {
 public:
  CapturedLines() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink->set_pattern("%l|%v");
    auto logger = std::make_shared<spdlog::logger>("requests", sink);
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
  }
  ~CapturedLines() { spdlog::set_default_logger(previous_); }
  std::string text() const { return out_.str(); }
  std::vector<std::string> lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST(RequestLogging, OneDebugLinePerAnswerAndOneErrorLinePerFailure) {
  CapturedLines log;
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
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 3u) << log.text();  // the failure line carries its text on a second line
  EXPECT_EQ(lines[0].rfind("debug|", 0), 0u);
  EXPECT_TRUE(lines[0].ends_with(" GET     [200] /assets?search=********")) << lines[0];
  EXPECT_EQ(lines[1].rfind("error|", 0), 0u);
  EXPECT_TRUE(lines[1].ends_with("\tGET\t/fails")) << lines[1];
  EXPECT_EQ(lines[2], "handler failed");
}

// Work the stop ended (a use of the store after its close began, a read the close interrupted) is
// no failure: an info line saying so, the 503 a client still connected gets, and no crash report.
TEST(RequestLogging, ARequestTheStopEndedIsLoggedBelowErrorAndReportedToNoOne) {
  CapturedLines log;
  auto captures = std::make_shared<int>(0);
  PipelineOptions options;
  options.captureFailure = [captures](std::exception_ptr) -> Task<std::optional<std::string>> {
    ++*captures;
    co_return std::string(32, 'a');
  };
  FakeServer server;
  server.get("/closed", [](Request&) -> Task<Result> {
    throw database::StoreClosedError();
    co_return Result("never");
  });
  server.get("/interrupted", [](Request&) -> Task<Result> {
    throw database::ReadEndedError(9, "interrupted");
    co_return Result("never");
  });
  {
    TestService service({mount(server)}, serviceMiddlewares(std::move(options)));
    for (const char* target : {"/closed", "/interrupted"}) {
      const auto answer = service.call("GET", target);
      EXPECT_EQ(answer.status, 503) << target;
      EXPECT_EQ(answer.body, R"({"error":"The service is stopping; try again once it has started again."})");
    }
  }
  EXPECT_EQ(*captures, 0);
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_EQ(lines[0].rfind("info|", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" GET     [503] /closed ended by the stop: The store is closed")) << lines[0];
  EXPECT_EQ(lines[1].rfind("info|", 0), 0u) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(" GET     [503] /interrupted ended by the stop: SqliteException(9): interrupted"))
      << lines[1];
}

}  // namespace
}  // namespace kalvex::server
