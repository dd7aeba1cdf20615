/*
 * Checks the crash reporter from DSN parsing to delivery. A DSN yields a store URL and public key,
 * init succeeds only with a parseable DSN, and a capture sends one JSON event carrying the user,
 * tags and breadcrumbs set earlier. waitIdle comes before the fake server's requests are read, so
 * a send still in flight has finished.
 */
#include "service/crash_reporter.h"

#include <gtest/gtest.h>

#include "service/fake_http_server.h"

namespace kalvex::service {
namespace {

TEST(Dsn, ParsesTheProjectEndpoint) {
  auto dsn = Dsn::parse("https://0123456789abcdef0123456789abcdef@o1.ingest.example.test/1234567");
  ASSERT_TRUE(dsn);
  // The store URL is scheme, host and port, then /api/, the project number and /store/; the key
  // before the @ is dropped.
  EXPECT_EQ(dsn->storeUrl(), "https://o1.ingest.example.test/api/1234567/store/");
  EXPECT_EQ(dsn->publicKey, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Dsn::parse("http://key@127.0.0.1:8080/42")->storeUrl(),
            "http://127.0.0.1:8080/api/42/store/");
  // Refused in turn: empty text, no scheme, a non-http scheme, no key before the @, a non-numeric
  // project and an extra path segment.
  for (const char* bad : {"", "not a dsn", "ftp://k@h/1", "https://h/1", "https://k@h/x",
                          "https://k@h/1/extra"}) {
    EXPECT_FALSE(Dsn::parse(bad)) << bad;
  }
}

TEST(CrashReporter, OffWithoutDsn) {
  CrashReporter reporter;
  // A missing or unparseable DSN leaves the reporter off, so breadcrumbs are ignored and capture
  // returns no id.
  EXPECT_FALSE(reporter.init(std::nullopt, makeCurlCrashTransport()));
  EXPECT_FALSE(reporter.init("https://not-a-dsn", makeCurlCrashTransport()));
  EXPECT_FALSE(reporter.enabled());
  reporter.addBreadcrumb("dropped");
  EXPECT_FALSE(reporter.captureException("Error", "boom"));
}

TEST(CrashReporter, SendsOneEventWithScopeAndBreadcrumbsToTheStoreEndpoint) {
  testing::FakeHttpServer sink;
  CrashReporter reporter;
  const std::string key = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(reporter.init("http://" + key + "@127.0.0.1:" + std::to_string(sink.port()) +
                                "/1234567",
                            makeCurlCrashTransport()));
  reporter.setUser(Json{{"ip_address", "{{auto}}"}});
  reporter.setTag("os_server", "service-id");
  for (size_t i = 0; i < CrashReporter::kMaxBreadcrumbs + 5; ++i) {
    reporter.addBreadcrumb("line " + std::to_string(i));
  }
  const auto id = reporter.captureException("Error", "boom", "#0 somewhere");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 32u);
  reporter.waitIdle();
  ASSERT_EQ(sink.requests().size(), 1u);
  const auto request = sink.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/1234567/store/");
  // The key goes only in this header; the final check finds it nowhere in the body.
  EXPECT_NE(request.headers.at("X-Sentry-Auth").find("sentry_key=" + key), std::string::npos);
  const Json event = parseJson(request.body);
  EXPECT_EQ(event.at("event_id"), *id);
  EXPECT_EQ(event.at("user"), (Json{{"ip_address", "{{auto}}"}}));
  EXPECT_EQ(event.at("tags").at("os_server"), "service-id");
  EXPECT_EQ(event.at("exception").at("values").at(0).at("value"), "boom");
  const Json& crumbs = event.at("breadcrumbs").at("values");
  ASSERT_EQ(crumbs.size(), CrashReporter::kMaxBreadcrumbs);
  EXPECT_EQ(crumbs.back().at("message"), "line 104");
  // The DSN never travels inside the event.
  EXPECT_EQ(request.body.find(key), std::string::npos);
}

TEST(CrashReporter, UnreachableEndpointDoesNotBlockCapture) {
  CrashReporter reporter;
  // Port 1 on loopback: refused at once.
  ASSERT_TRUE(reporter.init("http://k@127.0.0.1:1/1", makeCurlCrashTransport()));
  EXPECT_TRUE(reporter.captureException("Error", "boom"));
  reporter.waitIdle();
}

}  // namespace
}  // namespace kalvex::service
