// Desktop notifications against a real session bus (the test runs under dbus-run-session) and a
// mock notification server.
#include "service/desktop_notifications.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "notification_daemon_mock.h"
#include "run_within.h"
#include "server/support/loop_thread.h"
#include "service/local_notifications.h"

namespace kalvex::service {
namespace {

using server::Task;
using server::testing::LoopThread;
using kalvex::testing::failureOf;
using kalvex::testing::NotificationDaemonMock;

// Fills a core::Notification from its four fields; an empty optional lets a test check a fallback,
// such as the call for client id 8 below, whose missing title is shown as "Kalvex OS".
core::Notification notification(int64_t id, std::optional<std::string> title, std::optional<std::string> message,
                                 std::optional<std::string> payload) {
  core::Notification n;
  n.id = id;
  n.title = std::move(title);
  n.message = std::move(message);
  n.payload = std::move(payload);
  return n;
}

// The payloads the reactions callback was called with, as a click hands them over.
class Clicks {
 public:
  // The callback captures `this`, so a Clicks object must outlive every DesktopNotifications that
  // holds the callback; each click records its payload and completes with an empty string.
  DesktopNotifications::Reactions callback() {
    return [this](std::optional<std::string> payload) { return record(this, std::move(payload)); };
  }
  // Waits (up to 10 s) for `count` clicks; what arrived by then.
  std::vector<std::optional<std::string>> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // wait_for returns on the time limit as well as on the predicate, so the caller may get fewer
    // than `count` payloads and checks the size itself; with `count` 0 it returns at once.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  // A static coroutine rather than a capturing coroutine lambda: its parameters are copied into
  // the coroutine frame, so `self` and `payload` stay valid however late the Task runs, while a
  // lambda's captures die with the lambda object.
  static Task<std::string> record(Clicks* self, std::optional<std::string> payload) {
    {
      std::lock_guard lock(self->mutex_);
      self->seen_.push_back(std::move(payload));
    }
    // Notified after the lock is released, so a woken waiter does not block again on the mutex.
    self->changed_.notify_all();
    co_return std::string();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<std::string>> seen_;
};

// Each test gets its own loop thread, mock server and click recorder; the DesktopNotifications
// under test lives in the test body, so it is destroyed before these members.
class DesktopNotificationsTest : public ::testing::Test {
 protected:
  LoopThread loop;
  NotificationDaemonMock daemon;
  Clicks clicks;
};

TEST_F(DesktopNotificationsTest, ShowsSafeTextReplacesByClientIdAndReactsOnlyToItsOwnClicks) {
  ASSERT_TRUE(daemon.running());
  DesktopNotifications notifications(loop.executor(), clicks.callback());
  // From the comparisons here, failureOf runs the task on the loop and yields std::nullopt on
  // success or the error's text otherwise.
  ASSERT_EQ(failureOf(loop, notifications.connect()), std::nullopt);

  // The summary keeps its angle brackets as plain text, while the body's markup is escaped and the
  // byte \xff, not valid UTF-8, comes out as U+FFFD; the payload "open" adds the "default" action
  // labelled "Open".
  ASSERT_EQ(failureOf(loop, notifications.send(notification(7, "Build <done>", "<b>bold</b> & \xff!", "open"))),
            std::nullopt);
  auto calls = daemon.waitForNotifyCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].appName, "Kalvex OS");
  EXPECT_EQ(calls[0].replacesId, 0u);
  EXPECT_EQ(calls[0].summary, "Build <done>");  // plain text in the protocol
  EXPECT_EQ(calls[0].body, "&lt;b&gt;bold&lt;/b&gt; &amp; \uFFFD!");
  EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "Open"}));

  // The same client id again replaces the notification the server showed for it (id 1).
  ASSERT_EQ(failureOf(loop, notifications.send(notification(7, "Again", std::nullopt, "open"))), std::nullopt);
  ASSERT_EQ(failureOf(loop, notifications.send(notification(8, std::nullopt, "m", "other"))), std::nullopt);
  calls = daemon.waitForNotifyCalls(3);
  ASSERT_EQ(calls.size(), 3u);
  // The mock numbers notifications from 1, so client id 7 first got server id 1 and is now
  // replaced there; client id 8 is new (0) and, with no title, falls back to the app name. The
  // mock then gives client id 8 server id 2.
  EXPECT_EQ(calls[1].replacesId, 1u);
  EXPECT_EQ(calls[2].replacesId, 0u);
  EXPECT_EQ(calls[2].summary, "Kalvex OS");

  // Of these four signals only (1, "default") and (2, "default") are clicks on this client's
  // notifications; they must yield the payloads of client ids 7 and 8, in that order.
  daemon.emitActionInvoked(99, "default");  // another application's notification
  daemon.emitActionInvoked(2, "settings");  // not the click on the notification itself
  daemon.emitActionInvoked(1, "default");
  daemon.emitActionInvoked(2, "default");
  const auto seen = clicks.waitFor(2);
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"open", "other"}));
  // Gives any wrongly forwarded click time to arrive before the count is checked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(clicks.waitFor(2).size(), 2u);  // nothing else arrived
}

TEST_F(DesktopNotificationsTest, SendsBeyondTheRateAreRefused) {
  ASSERT_TRUE(daemon.running());
  DesktopNotifications notifications(loop.executor(), clicks.callback(),
                                     {.maxSends = 2, .sendWindow = std::chrono::minutes(1)});
  // Refused before connect, and it does not use up the rate: otherwise the second send after
  // connect, not the third, would be refused.
  EXPECT_EQ(failureOf(loop, notifications.send(notification(1, "t", "m", std::nullopt))),
            "Desktop notifications have not been initialized.");
  ASSERT_EQ(failureOf(loop, notifications.connect()), std::nullopt);
  EXPECT_EQ(failureOf(loop, notifications.send(notification(1, "t", "m", std::nullopt))), std::nullopt);
  EXPECT_EQ(failureOf(loop, notifications.send(notification(2, "t", "m", std::nullopt))), std::nullopt);
  const auto refused = failureOf(loop, notifications.send(notification(3, "t", "m", std::nullopt)));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("Too many notifications: at most 2 every 60 seconds"), std::string::npos) << *refused;
  // Only the two accepted sends reached the server; the refused third never called Notify.
  EXPECT_EQ(daemon.waitForNotifyCalls(2).size(), 2u);
}

TEST_F(DesktopNotificationsTest, AServerThatDoesNotAnswerFailsTheSendAtTheTimeLimit) {
  ASSERT_TRUE(daemon.running());
  // Notify's own signature, with Python that sleeps 60 s before answering; with the bus limit at
  // 300 ms the send must fail long before that.
  daemon.replaceMethod("Notify", "susssasa{sv}i", "u", "import time; time.sleep(60); ret = 1");
  DesktopNotifications notifications(loop.executor(), clicks.callback(), {.busTimeout = std::chrono::milliseconds(300)});
  ASSERT_EQ(failureOf(loop, notifications.connect()), std::nullopt);
  const auto failure = failureOf(loop, notifications.send(notification(1, "t", "m", std::nullopt)));
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("The notification was not shown: the notification server did not take the notification"),
            std::string::npos)
      << *failure;
}

TEST(DesktopNotificationsWithoutABus, ConnectAndSendFailWithTheReason) {
  LoopThread loop;
  Clicks clicks;
  // An unset and an empty variable are both saved as "", and either is restored below as unset.
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Points the runtime directory at a path that does not exist, so no session bus can be found
  // there either.
  setenv("XDG_RUNTIME_DIR", "/nonexistent-kalvex-runtime", 1);
  DesktopNotifications notifications(loop.executor(), clicks.callback());
  const auto failure = failureOf(loop, notifications.connect());
  // A send after the failed connect reports the same reason rather than "not initialized".
  const auto sent = failureOf(loop, notifications.send(notification(1, "t", "m", std::nullopt)));
  // The environment is restored before any expectation, so later tests in the process see the bus
  // again.
  if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");

  const std::string reason =
      "Desktop notifications are unavailable: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set).";
  EXPECT_EQ(failure, reason);
  EXPECT_EQ(sent, reason);
}

// The process's one instance outlives the test, and later tests' mock servers reuse its ids:
// its loop and callbacks are kept for the life of the process too.
TEST(LocalNotifications, OneInstanceKeepsItsFirstCallbackAndInitialisesOnce) {
  static LoopThread* const kept = new LoopThread;
  static Clicks* const firstKept = new Clicks;
  static Clicks* const secondKept = new Clicks;
  LoopThread& loop = *kept;
  Clicks& first = *firstKept;
  Clicks& second = *secondKept;
  NotificationDaemonMock daemon;
  ASSERT_TRUE(daemon.running());
  // The callback counts only on the first call: the second call returns the same object and its
  // callback is never used, as `second` staying empty checks.
  LocalNotifications& notifications = LocalNotifications::instance(first.callback());
  EXPECT_EQ(&LocalNotifications::instance(second.callback()), &notifications);
  EXPECT_EQ(failureOf(loop, notifications.send(notification(1, "t", "m", std::nullopt))),
            "The notification service has not been initialized.");

  EXPECT_EQ(failureOf(loop, notifications.init()), std::nullopt);
  EXPECT_TRUE(notifications.initialized());
  // A second init is refused, and the first one stays in effect for the send below.
  EXPECT_EQ(failureOf(loop, notifications.init()), "The notification service has already been initialized.");
  EXPECT_EQ(failureOf(loop, notifications.send(notification(1, "t", "m", "p"))), std::nullopt);

  ASSERT_EQ(daemon.waitForNotifyCalls(1).size(), 1u);
  daemon.emitActionInvoked(1, "default");  // the mock numbers its notifications from 1
  EXPECT_EQ(first.waitFor(1), (std::vector<std::optional<std::string>>{"p"}));
  EXPECT_TRUE(second.waitFor(0).empty());
}

}  // namespace
}  // namespace kalvex::service
