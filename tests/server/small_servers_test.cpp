// The well-known, HTML, notifications and connectivity servers over a real listener.
#include <gtest/gtest.h>

#include "server/connectivity/connectivity_internal_server.h"
#include "server/html/html_internal_server.h"
#include "server/notifications/notifications_internal_server.h"
#include "server/runtime/pipeline.h"
#include "server/support/test_service.h"
#include "server/well_known/well_known_internal_server.h"

namespace kalvex::server {
namespace {

using testing::TestService;

TEST(WellKnownServer, HealthAndVersion) {
  // The check lambda reads `databaseUp` by reference, so setting it to false makes later health
  // calls throw.
  bool databaseUp = true;
  WellKnownInternalServer known(
      [&databaseUp]() -> Task<void> {
        if (!databaseUp) throw std::runtime_error("closed");
        co_return;
      },
      "1.0.0");
  TestService service({mount(known)}, serviceMiddlewares({}));
  auto health = service.call("GET", "/.well-known/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
  EXPECT_EQ(health.header("content-type"), "text/plain");
  databaseUp = false;
  // A throwing check turns into the text "Database Connection failed." rather than the generic 500
  // body.
  EXPECT_EQ(service.call("GET", "/.well-known/health").body, "Database Connection failed.");
  EXPECT_EQ(service.call("GET", "/.well-known/version").body, "1.0.0");
  EXPECT_EQ(service.call("HEAD", "/.well-known/version").status, 200);
}

TEST(HtmlServer, PrintsThePageAndAnswersOk) {
  HtmlInternalServer html;
  TestService service({mount(html)}, serviceMiddlewares({}));
  ::testing::internal::CaptureStdout();
  // The JSON body is read into a page record, which is printed to stdout under "html logs:". The
  // answer is the JSON string "OK".
  auto ok = service.call("POST", "/html/webpage", {}, R"({"url":"https://a.example","page":"<p>x</p>"})");
  auto printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "\"OK\"");
  EXPECT_EQ(ok.header("content-type"), "application/json");
  EXPECT_NE(printed.find("html logs: \n"), std::string::npos);
  EXPECT_NE(printed.find("HtmlWebpage[url=https://a.example, page=<p>x</p>, ]"), std::string::npos);

  // A body without "page" fails with 500.
  EXPECT_EQ(service.call("POST", "/html/webpage", {}, R"({"url":"u"})").status, 500);
  auto get = service.call("GET", "/html/webpage");
  EXPECT_EQ(get.status, 404);
  EXPECT_EQ(get.body, "Route not found");
}

struct FakeNotifications {
  int inits = 0;
  std::vector<core::Notification> sent;
  bool failing = false;
  Task<void> init() {
    ++inits;
    co_return;
  }
  Task<void> send(const core::Notification& n) {
    if (failing) throw std::runtime_error("no notification details on this platform");
    sent.push_back(n);
    co_return;
  }
};

TEST(NotificationsServer, SendsValidNotificationsOnly) {
  FakeNotifications notifications;
  std::unique_ptr<NotificationsInternalServer<FakeNotifications>> server;
  testing::FakeServer unused;
  // This service is used only for its running loop, on which the notifications server is built.
  TestService service({mount(unused)}, {});  // only for its loop
  server = service.loop().call([&] {
    return std::make_unique<NotificationsInternalServer<FakeNotifications>>(service.loop().executor(), notifications);
  });
  TestService api({mount(*server)}, serviceMiddlewares({}));

  auto ok = api.call("POST", "/notifications/local/send", {}, R"({"id":1,"title":"T","message":"M"})");
  EXPECT_EQ(ok.status, 200);
  // A sent notification is answered 200 with an empty body and no content type.
  EXPECT_EQ(ok.body, "");
  EXPECT_FALSE(ok.hasHeader("content-type"));
  ASSERT_EQ(notifications.sent.size(), 1u);
  EXPECT_EQ(*notifications.sent[0].title, "T");
  // `init` ran once over everything done so far.
  EXPECT_EQ(notifications.inits, 1);
  // A body without "id", one with a string id, and one that is not JSON each give 500.
  for (const char* body : {R"({"title":"T"})", R"({"id":"1"})", "nope"}) {
    EXPECT_EQ(api.call("POST", "/notifications/local/send", {}, body).status, 500) << body;
  }
  notifications.failing = true;
  EXPECT_EQ(api.call("POST", "/notifications/local/send", {}, R"({"id":2})").status, 500);
  // A failing send gives 500 and records nothing.
  EXPECT_EQ(notifications.sent.size(), 1u);
}

// Only read here: a test never probes outside the loopback range.
TEST(ConnectivityChecker, DefaultsToThreePublicResolversOnPort53EveryTenSeconds) {
  const auto targets = ConnectivityChecker::defaultTargets();
  ASSERT_EQ(targets.size(), 3u);
  for (const auto& t : targets) {
    EXPECT_EQ(t.port, 53);
    EXPECT_FALSE(asio::ip::make_address(t.address).is_loopback()) << t.address;
  }
  EXPECT_EQ(ConnectivityChecker::kTimeout, std::chrono::seconds(10));
  EXPECT_EQ(ConnectivityChecker::kInterval, std::chrono::seconds(10));
}

TEST(ConnectivityChecker, ParsesTargets) {
  // Targets are split on commas, with spaces allowed, into address and port.
  auto t = ConnectivityChecker::parseTargets("127.0.0.1:53, 127.0.0.2:54");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].address, "127.0.0.2");
  EXPECT_EQ(t[1].port, 54);
  EXPECT_TRUE(ConnectivityChecker::parseTargets("").empty());
  for (const char* bad :
       {"localhost:53", "127.0.0.1", "127.0.0.1:x", "127.0.0.1:70000", "127.0.0.1:0", "127.0.0.1:"}) {
    EXPECT_THROW(ConnectivityChecker::parseTargets(bad), std::invalid_argument) << bad;
  }
}

TEST(ConnectivityServer, PublishesFirstAnswerThenChanges) {
  testing::LoopThread loop;
  // A loopback port that nothing listens on yet.
  asio::io_context io;
  uint16_t port;
  {
    // The probe acceptor is closed at the end of the block, which frees the port so the first
    // checks are refused.
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port = probe.local_endpoint().port();
  }
  State& state = State::instance();
  std::vector<std::optional<bool>> seen;
  auto watching = loop.call([&] {
    return std::make_shared<Subscription>(
        state.connectivity.subscribe([&seen](const std::optional<bool>& v) { seen.push_back(v); }));
  });
  auto checker = std::make_shared<ConnectivityChecker>(
      loop.executor(), std::vector<ConnectivityChecker::Target>{{"127.0.0.1", port}},
      std::chrono::milliseconds(200), std::chrono::milliseconds(30));
  auto server = loop.call([&] { return std::make_unique<ConnectivityInternalServer>(loop.executor(), state, checker); });

  auto waitFor = [&](size_t n) {
    for (int i = 0; i < 200 && loop.call([&] { return seen.size(); }) < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  waitFor(3);  // the empty seed, the first answer, the stream's first status
  // Listening on the port makes the next check connect, so the status turns true.
  tcp::acceptor up(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  waitFor(4);
  auto result = loop.call([&] { return seen; });
  ASSERT_GE(result.size(), 4u);
  // `result[0]` is the empty seed; after it, two falses and then one true.
  EXPECT_EQ(result[1], false);
  EXPECT_EQ(result[2], false);
  EXPECT_EQ(result[3], true);
  // Exactly four: the status that follows is sent only once.
  EXPECT_EQ(result.size(), 4u);
  // The subscription is cancelled and the server destroyed on the loop, where they were made.
  loop.call([&] {
    watching->cancel();
    server.reset();
    return 0;
  });
}

}  // namespace
}  // namespace kalvex::server
