// A click on a "launch_auth" notification runs the whole browser sign-in: the reactions the
// composition root installs, over the loopback API, against a fake identity provider on
// 127.0.0.1.
#include <gtest/gtest.h>


#include "core/api/url_encoding.h"
#include "notification_daemon_mock.h"
#include "run_within.h"
#include "server/pkce/form_query.h"
#include "server/support/loop_thread.h"
#include "server/users/sign_in_service.h"
#include "service/desktop_notifications.h"
#include "service/notification_reactions.h"

namespace kalvex::service {
namespace {

using server::LoopFuture;
using server::testing::LoopThread;
using server::testing::SignInService;

// Returns the value of one query parameter in a URL. The text after the first '?' is parsed as
// form fields into a JSON object. It returns an empty string when the URL has no '?' or lacks that
// parameter.
std::string queryValue(const std::string& url, const std::string& name) {
  const size_t q = url.find('?');
  if (q == std::string::npos) return "";
  const Json pairs = server::parseFormQuery(url.substr(q + 1));
  return pairs.contains(name) ? pairs[name].get<std::string>() : std::string();
}

TEST(SignInOnClick, ALaunchAuthClickRunsTheBrowserSignInAgainstTheProvider) {
  kalvex::testing::NotificationDaemonMock daemon;
  ASSERT_TRUE(daemon.running());
  SignInService s;
  LoopThread loop;
  const unsigned port = static_cast<unsigned>(std::stoul(s.base().substr(s.base().rfind(':') + 1)));
  std::unique_ptr<core::LoopbackApiClient> transport;
  LoopFuture<std::shared_ptr<core::OSApi>> osApi;
  // The transport and the OSApi are built on the loop's thread. osApi is a LoopFuture, and setting
  // its value here makes the OSApi available to the reactions that signInOnClick installs below.
  loop.call([&] {
    transport = std::make_unique<core::LoopbackApiClient>(core::loopbackBaseUrl(static_cast<uint16_t>(port)));
    osApi.setValue(std::make_shared<core::OSApi>(*transport));
    return 0;
  });
  auto notifications = std::make_unique<DesktopNotifications>(loop.executor(), signInOnClick(osApi));
  // connect() has to finish before send(). failureOf gives nullopt on success, so any failure text
  // or "timed out" is shown by the assertion.
  ASSERT_EQ(kalvex::testing::failureOf(loop, notifications->connect()), std::nullopt);
  core::Notification n;
  n.id = 3;
  n.title = "Sign in to Kalvex";
  n.payload = "launch_auth";
  ASSERT_EQ(kalvex::testing::failureOf(loop, notifications->send(n)), std::nullopt);
  // Exactly one Notify call must reach the daemon before the click is emitted, or the click could
  // find no notification to act on.
  ASSERT_EQ(daemon.waitForNotifyCalls(1).size(), 1u);

  ::testing::internal::CaptureStdout();
  // Capture starts before the click, so the line the reaction prints lands in the captured output
  // read back after the browser opens.
  daemon.emitActionInvoked(1, "default");
  const std::string authorize = s.waitForBrowser(1);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("A Notification was clicked, Data sent:: launch_auth\n"), std::string::npos) << printed;
  // rfind(prefix, 0) == 0 checks that the opened URL begins with the provider's authorize
  // endpoint.
  ASSERT_EQ(authorize.rfind(s.providerBase() + "/authorize?", 0), 0u) << authorize;

  // The user signs in at the provider; its answer comes back as the browser's form post.
  const std::string form = "code=c-1&state=" + core::encodeComponent(queryValue(authorize, "state"));
  // The form carries the same state the authorize URL sent, encoded for a form body, just as the
  // provider's redirect would post it.
  const auto page = s.call("POST", "/pkce/response/code", form, {}, "application/x-www-form-urlencoded");
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(s.currentUserSettledAt("g-1"), "g-1");

  // The notifications are dropped first, while the transport still exists. The transport is then
  // reset on the loop thread that created it.
  notifications.reset();
  loop.call([&] {
    transport.reset();
    return 0;
  });
}

}  // namespace
}  // namespace kalvex::service
