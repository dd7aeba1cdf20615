// The notifications route of the running service: shown on the desktop through the session
// bus, a click reacted to, and a clear error when there is no bus.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/service_process.h"
#include "common/json.h"
#include "notification_daemon_mock.h"
#include "server/support/http_call.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

using server::testing::httpCall;

// The environment text given to each service process, with the store in local mode.
const std::string kEnvironment = "dbMode=LOCAL\n";

// The port arrives as the text captured from the service's output line and is converted for the
// call.
server::testing::HttpResult post(const std::string& port, const std::string& body) {
  return httpCall(static_cast<unsigned>(std::stoul(port)), "POST", "/notifications/local/send",
                  {"Content-Type: application/json"}, body);
}

TEST(NotificationsRoute, ShowsTheEscapedNotificationAndReactsToItsClick) {
  kalvex::testing::NotificationDaemonMock daemon;
  ASSERT_TRUE(daemon.running());
  testing::TempDir home;
  testing::ServiceProcess service(home.path(), kEnvironment);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();

  // Accepted with status 200 and an empty body; the title is passed as plain text, while the
  // message's markup is escaped.
  const auto shown = post(*port, R"({"id":1,"title":"Kalvex","message":"<i>Sign in</i> & go","payload":"launch_auth"})");
  EXPECT_EQ(shown.status, 200) << shown.body;
  EXPECT_EQ(shown.body, "");
  const auto calls = daemon.waitForNotifyCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].summary, "Kalvex");
  EXPECT_EQ(calls[0].body, "&lt;i&gt;Sign in&lt;/i&gt; &amp; go");

  // A missing id, an id given as a string, and a body that is not JSON are each answered with a
  // generic 500, and none reaches the server.
  for (const char* bad : {R"({"title":"no id"})", R"({"id":"1"})", "not json"}) {
    const auto refused = post(*port, bad);
    EXPECT_EQ(refused.status, 500) << bad;
    EXPECT_EQ(parseJson(refused.body).at("error"), "Internal Server Error") << bad;
  }
  EXPECT_EQ(daemon.notifyCalls().size(), 1u);  // nothing shown for them

  // Server id 1 is this first notification; the service logs the clicked payload and then
  // "/os/sign_in", which both waits below look for.
  daemon.emitActionInvoked(1, "default");
  EXPECT_TRUE(service.waitFor("A Notification was clicked, Data sent:: launch_auth", std::chrono::seconds(10)))
      << service.output();
  EXPECT_TRUE(service.waitFor("/os/sign_in", std::chrono::seconds(10))) << service.output();
}

TEST(NotificationsRoute, WithoutASessionBusEverySendAnswersTheError) {
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent-kalvex-runtime", 1);
  testing::TempDir home;
  testing::ServiceProcess service(home.path(), kEnvironment);  // started with that environment
  if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();

  // The client only sees a generic 500; the real reason appears in the service's output, which the
  // last check reads.
  const auto answer = post(*port, R"({"id":1,"title":"T","message":"M"})");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(parseJson(answer.body).at("error"), "Internal Server Error");
  EXPECT_TRUE(service.waitFor("no D-Bus session bus", std::chrono::seconds(10))) << service.output();
}

}  // namespace
}  // namespace kalvex::service
