/*
 * Tests how a core::Notification becomes a NotifyRequest, and the send rate limit. Invalid UTF-8
 * is replaced and control characters are dropped. The summary is put on one line and capped, and
 * the body is escaped only when the markup flag is set. The actions depend on the payload and on
 * the global EnvConf, so the sign-in test sets EnvConf and then resets it. SendRateLimit is
 * checked against a sliding window.
 */
#include "service/notify_request.h"

#include <gtest/gtest.h>

#include "service/env_conf.h"
#include "service/notification_reactions.h"
#include "service/send_rate_limit.h"

namespace kalvex::service {
namespace {

// Id is fixed at 1; title and message stay optional so that the absent-fields case can pass
// std::nullopt through.
core::Notification notification(std::optional<std::string> title, std::optional<std::string> message) {
  core::Notification n;
  n.id = 1;
  n.title = std::move(title);
  n.message = std::move(message);
  return n;
}

TEST(NotifyRequest, TextIsMadeValidCappedAndEscapedOnlyWhereTheServerReadsMarkup) {
  struct Case {
    const char* name;
    std::optional<std::string> title, message;
    bool markup;
    std::string summary, body;
  };
  const std::string longTitle(300, 'x');
  // In the last case 300 'x' become 199 'x' plus one ellipsis, so the ellipsis counts toward a
  // 200-character summary cap; an absent title gets a default summary and an absent message an
  // empty body.
  const Case cases[] = {
      {"markup escaped in the body only", "<b>T</b> & co", "<a href='x'>y</a> & \"z\"", true, "<b>T</b> & co",
       "&lt;a href=&apos;x&apos;&gt;y&lt;/a&gt; &amp; &quot;z&quot;"},
      {"no markup: sent as given", "T", "<b>y</b>", false, "T", "<b>y</b>"},
      {"invalid UTF-8 replaced", std::string("a\xc3"), std::string("b\xff\xfe" "c"), false, "a\uFFFD",
       "b\uFFFD\uFFFDc"},
      {"absent fields", std::nullopt, std::nullopt, true, "Kalvex OS", ""},
      {"one-line summary", "two\nlines", "keeps\nlines", false, "two lines", "keeps\nlines"},
      {"control characters dropped", "a\x1b[31mred\a\r\x7f", "line\r\nnext\ttab\x1b]0;x\x07 \u0085\u009b1m\u00e9",
       false, "a[31mred", "line\nnext tab]0;x 1m\u00e9"},
      {"long summary capped", longTitle, "m", false, std::string(199, 'x') + "\u2026", "m"},
  };
  for (const auto& c : cases) {
    // The third argument comes back unchanged as replacesId, and no case sets a payload, so every
    // one expects the plain clickable actions.
    const NotifyRequest r = notifyRequestOf(notification(c.title, c.message), c.markup, 9);
    EXPECT_EQ(r.summary, c.summary) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(r.replacesId, 9u);
    EXPECT_EQ(r.actions, (std::vector<std::string>{"default", "Open"}));
  }
}

// A click on a sign-in notification is offered only when sign-in is configured.
TEST(NotifyRequest, SignInNotificationIsClickableOnlyWithAnIdentityProvider) {
  core::Notification signIn = notification("Sign in", "to sync");
  signIn.payload = kLaunchAuthPayload;
  core::Notification other = notification("t", "m");
  other.payload = "other";
  const std::vector<std::string> clickable{"default", "Open"};

  // Only dbMode is configured here: a sign-in payload gets no actions, while any other payload
  // stays clickable.
  EnvConf::setupFromEnv({{"dbMode", "LOCAL"}});
  EXPECT_EQ(notifyRequestOf(signIn, false, 0).actions, std::vector<std::string>{});
  EXPECT_EQ(notifyRequestOf(other, false, 0).actions, clickable);

  // With domain, clientId and endpoint added, the sign-in notification becomes clickable too; the
  // empty setup afterwards clears the configuration for later tests.
  EnvConf::setupFromEnv({{"dbMode", "LOCAL"}, {"domain", "127.0.0.1"}, {"clientId", "c"}, {"endpoint", "e"}});
  EXPECT_EQ(notifyRequestOf(signIn, false, 0).actions, clickable);
  EnvConf::setupFromEnv({});
}

TEST(NotifyRequest, CapsCountCharactersNotBytes) {
  std::string wide;
  for (int i = 0; i < 2500; ++i) wide += "\u20ac";  // three bytes each
  // 2500 three-byte characters capped at 2000 keep 1999 of them (5997 bytes) plus the ellipsis;
  // text exactly at the cap, two characters for a cap of 2, gets no ellipsis.
  EXPECT_EQ(cappedValidText(wide, 2000), wide.substr(0, 1999 * 3) + "\u2026");
  EXPECT_EQ(cappedValidText("\u20ac\u20ac", 2), "\u20ac\u20ac");
  // Escaping comes after the cap, so a cut never splits an entity.
  const NotifyRequest r = notifyRequestOf(notification("t", std::string(2500, '&')), true, 0);
  // 2500 '&' are capped to 1999 plus the ellipsis, and each '&' then becomes "&amp;", five bytes:
  // 9995 bytes plus the ellipsis's bytes.
  EXPECT_EQ(r.body.size(), 1999 * 5 + std::string("\u2026").size());
}

TEST(SendRateLimit, AllowsCountPerSlidingWindow) {
  SendRateLimit limit(2, std::chrono::seconds(10));
  // Two takes per 10 s window. At 9 s the takes at 0 and 4 s fill it; at 13 s those at 4 and 10 s
  // do; at 14 s the take at 4 s has left.
  const auto t0 = SendRateLimit::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(limit.tryTake(t0));
  EXPECT_TRUE(limit.tryTake(t0 + std::chrono::seconds(4)));
  EXPECT_FALSE(limit.tryTake(t0 + std::chrono::seconds(9)));
  EXPECT_TRUE(limit.tryTake(t0 + std::chrono::seconds(10)));  // the first has left the window
  EXPECT_FALSE(limit.tryTake(t0 + std::chrono::seconds(13)));
  EXPECT_TRUE(limit.tryTake(t0 + std::chrono::seconds(14)));
}

}  // namespace
}  // namespace kalvex::service
