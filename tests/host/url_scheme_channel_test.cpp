// The host's end of the URL-scheme channel: how a link's query is read, and what reaches the
// service's end of the channel (a recording handler on the same messenger).
#include "host/url_scheme_channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvex::host {
namespace {

using Kind = SchemeUrlRequest::Kind;
using Params = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

TEST(UrlSchemeChannelTest, QueriesAreReadAsWritten) {
  struct Case {
    const char* url;
    Kind kind;
    Params params;
  };
  const Params usual{{"user", "u"}, {"asset", "a"}, {"share", "s"}};
  // update or launch gives its kind only as the whole, lowercase query. Otherwise user, asset and
  // share must each appear exactly once, in any order, every segment holding "="; extra keys are
  // dropped, values stay undecoded and are cut at a second "=", and the fragment is excluded.
  const Case cases[] = {
      {"kalvex://open?update", Kind::update, {}},
      {"kalvex://open?launch", Kind::launch, {}},
      {"kalvex://open?Update", Kind::invalid, {}},
      {"kalvex://open?update&user=u", Kind::invalid, {}},
      {"kalvex://open?user=u&asset=a&share=s", Kind::urlParams, usual},
      {"kalvex://open?share=s&user=u&asset=a", Kind::urlParams, usual},               // any order
      {"kalvex://open?user=u&asset=a&share=s&extra=x", Kind::urlParams, usual},       // a fourth pair is ignored
      {"kalvex://open?user=u&user=v&share=s&asset=a", Kind::invalid, {}},             // repeated key
      {"kalvex://open?user=&asset=a&share=s", Kind::urlParams, {{"user", ""}, {"asset", "a"}, {"share", "s"}}},
      {"kalvex://open?user=u=v&asset=a&share=s", Kind::urlParams, usual},             // cut at the second "="
      {"kalvex://open?user=%41%20&asset=a&share=s", Kind::urlParams,                 // not decoded
       {{"user", "%41%20"}, {"asset", "a"}, {"share", "s"}}},
      {"kalvex://open?user=u&asset=a&share=s#top", Kind::urlParams, usual},           // fragment not in the query
      {"kalvex://open?user=u&asset=a", Kind::invalid, {}},                            // two pairs
      {"kalvex://open?user=u&asset&share=s", Kind::invalid, {}},                      // pair without "="
      {"kalvex://open?user=u&&share=s", Kind::invalid, {}},                           // empty segment
      {"kalvex://open", Kind::invalid, {}},                                           // no query
      {"kalvex://open?", Kind::invalid, {}},
      {"not a url?user=u&asset=a&share=s", Kind::invalid, {}},
      {"kalvex://open?user=u&asset=a&share=s\n", Kind::invalid, {}},                  // control character
      {"https://example.com/?share=s&asset=a&user=u", Kind::urlParams, usual},        // any scheme is read
  };
  for (const auto& c : cases) {
    const auto request = parseSchemeUrl(c.url);
    EXPECT_EQ(request.kind, c.kind) << c.url;
    // Any kind other than urlParams must carry empty params, so a rejected link keeps none of its
    // pairs.
    EXPECT_EQ(request.params, c.kind == Kind::urlParams ? c.params : Params{}) << c.url;
  }
}

TEST(UrlSchemeChannelTest, OnlyLinksInTheProductsSchemeAreProductUrls) {
  EXPECT_TRUE(isProductUrl(std::string(kUrlScheme) + "://open?launch"));
  // The scheme is compared ignoring case and must be followed at once by a colon; a longer name,
  // another scheme, a command-line flag or the bare name are not product URLs.
  EXPECT_TRUE(isProductUrl("KALVEX:x"));
  EXPECT_FALSE(isProductUrl("kalvexx://open"));
  EXPECT_FALSE(isProductUrl("https://kalvex.dev"));
  EXPECT_FALSE(isProductUrl("--env-file"));
  EXPECT_FALSE(isProductUrl("kalvex"));
}

// Host records what reaches the service end in sent, alert texts in alerts, the handler's log
// lines in lines and update requests in updateChecks.
struct Host {
  ChannelMessenger messenger;  // no executors: everything runs at once
  MethodChannel service{messenger, CustomUrlSchemeHandler::kChannelName, ChannelEnd::service};
  Lines alerts;
  Lines lines;
  int updateChecks = 0;
  std::vector<std::pair<std::string, Json>> sent;
  // The handler gets its alert and update-check actions as named fields and a line sink for its
  // log output as the third argument.
  CustomUrlSchemeHandler handler{messenger,
                                 {.alert = [this](const std::string& text) { alerts.push_back(text); },
                                  .checkForUpdates = [this] { ++updateChecks; }},
                                 [this](const std::string& line) { lines.push_back(line); }};

  Host() {
    // The service end answers every method with success, so nothing the handler sends is left
    // waiting for a reply.
    service.setMethodCallHandler([this](const std::string& method, const Json& arguments, MethodReply reply) {
      sent.emplace_back(method, arguments);
      reply(MethodResult::success());
    });
  }
};

TEST(UrlSchemeChannelTest, LinksBecomeUrlParamsUpdateChecksOrAlerts) {
  Host host;
  const std::string link = "kalvex://open?share=s&user=u&asset=a&more=1";
  // The keys arrive out of order with an extra pair; what is sent holds only the three keys, and
  // the alert quotes the whole link.
  host.handler.handleUrl(link);
  ASSERT_EQ(host.sent.size(), 1U);
  EXPECT_EQ(host.sent[0].first, "urlParams");
  EXPECT_EQ(host.sent[0].second, (Json{{"asset", "a"}, {"share", "s"}, {"user", "u"}}));
  EXPECT_EQ(host.alerts, Lines{"Open Kalvex: " + link});

  // update asks for one update check and launch does nothing visible; neither sends anything to
  // the service.
  host.handler.handleUrl("kalvex://open?update");
  host.handler.handleUrl("kalvex://open?launch");
  EXPECT_EQ(host.updateChecks, 1);
  EXPECT_EQ(host.alerts.size(), 1U) << "neither update nor launch shows anything";

  // A repeated key and a missing query each give an "Invalid URL" alert and no message.
  host.handler.handleUrl("kalvex://open?user=u&user=u&asset=a&share=s");
  host.handler.handleUrl("kalvex://open");
  EXPECT_EQ(host.sent.size(), 1U) << "an invalid link sends nothing";
  EXPECT_EQ(host.alerts, (Lines{"Open Kalvex: " + link, "Invalid URL", "Invalid URL"}));
}

TEST(UrlSchemeChannelTest, TheHostAnswersOpenWithTrueAndEverythingElseNotImplemented) {
  Host host;
  // Registering logs one line; after that every incoming call logs "before open call" and then the
  // method name, known or not.
  host.handler.registerChannel();
  EXPECT_EQ(host.lines, Lines{"PLUGIN REGISTERED"});
  std::vector<MethodResult> replies;
  auto keep = [&](MethodResult result) { replies.push_back(result); };
  host.service.invokeMethod("open", Json{{"scheme", "scheme"}}, keep);
  // open is answered true even with null arguments, while close gets notImplemented.
  host.service.invokeMethod("open", nullptr, keep);
  host.service.invokeMethod("close", nullptr, keep);
  ASSERT_EQ(replies.size(), 3U);
  EXPECT_TRUE(replies[0].ok());
  EXPECT_EQ(replies[0].value, Json(true));
  EXPECT_EQ(replies[1].value, Json(true));
  EXPECT_EQ(replies[2].kind, MethodResult::Kind::notImplemented);
  EXPECT_EQ(host.lines, (Lines{"PLUGIN REGISTERED", "before open call", "open", "before open call", "open",
                               "before open call", "close"}));

  // The greeting goes out once and asks for no answer.
  host.handler.hello();
  // sent holds only the greeting, since this test sent nothing else.
  ASSERT_EQ(host.sent.size(), 1U);
  EXPECT_EQ(host.sent[0].first, "hello");
}

}  // namespace
}  // namespace kalvex::host
