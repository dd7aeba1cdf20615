// The service's end of the URL-scheme channel against a host end on the same messenger, each end
// on its own queue as the service loop and the host's thread would run them.
#include "service/custom_url_schemes_handler.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace kalvex::service {
namespace {

using Lines = std::vector<std::string>;

struct Ends {
  ChannelMessenger messenger;
  std::deque<std::function<void()>> queue;  // both ends share one queue: calls run in order
  MethodChannel service{messenger, CustomUrlSchemesHandler::kChannelName, ChannelEnd::service};
  MethodChannel host{messenger, CustomUrlSchemesHandler::kChannelName, ChannelEnd::host};
  Lines lines;
  std::vector<MethodResult> replies;

  Ends() {
    messenger.setExecutor(ChannelEnd::service, [this](auto work) { queue.push_back(std::move(work)); });
    messenger.setExecutor(ChannelEnd::host, [this](auto work) { queue.push_back(std::move(work)); });
  }
  std::unique_ptr<CustomUrlSchemesHandler> attach() {
    return std::make_unique<CustomUrlSchemesHandler>(service, [this](const std::string& line) { lines.push_back(line); });
  }
  // A call from the host whose answer is kept.
  void call(const std::string& method, Json arguments = nullptr) {
    host.invokeMethod(method, std::move(arguments), [this](MethodResult result) { replies.push_back(result); });
    drain();
  }
  void drain() {
    while (!queue.empty()) {
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
};

TEST(CustomUrlSchemesHandlerTest, AGreetingBeforeTheAttachStepIsDroppedAndAfterItOnlyPrints) {
  Ends ends;
  ends.host.invokeMethod("hello");  // the host's greeting at launch asks for no answer
  ends.drain();
  EXPECT_TRUE(ends.lines.empty());

  auto handler = ends.attach();
  ends.call("hello");
  EXPECT_EQ(ends.lines, (Lines{"hello", "hello world from init caller"}));
  ASSERT_EQ(ends.replies.size(), 1U);
  EXPECT_TRUE(ends.replies[0].ok());
  EXPECT_TRUE(ends.replies[0].value.is_null());

  // Any other name is answered null as well, never "not implemented".
  ends.lines.clear();
  ends.call("somethingElse", Json{{"x", 1}});
  EXPECT_EQ(ends.lines, (Lines{"somethingElse", "hello world from init caller"}));
  EXPECT_TRUE(ends.replies.at(1).ok());
  EXPECT_TRUE(ends.replies.at(1).value.is_null());
}

TEST(CustomUrlSchemesHandlerTest, UrlParamsPrintAssetUserShareWhateverTheKeyOrder) {
  Ends ends;
  auto handler = ends.attach();
  ends.call("urlParams", Json{{"share", "s1"}, {"user", "u1"}, {"asset", "a1"}});
  EXPECT_EQ(ends.lines, (Lines{"urlParams", "hello world from init caller", "asset: a1", "user: u1", "share: s1"}));
  ASSERT_EQ(ends.replies.size(), 1U);
  EXPECT_TRUE(ends.replies[0].ok());
  EXPECT_TRUE(ends.replies[0].value.is_null());

  // Values from a link cannot forge lines or terminal sequences.
  ends.lines.clear();
  ends.call("urlParams", Json{{"user", "u\nshare: forged"}, {"asset", "\x1b[2J"}, {"share", ""}});
  EXPECT_EQ(ends.lines, (Lines{"urlParams", "hello world from init caller", "asset: \\x1b[2J",
                               "user: u\\nshare: forged", "share: "}));
}

TEST(CustomUrlSchemesHandlerTest, MalformedUrlParamsAreAnsweredWithAnErrorAndTheChannelStaysUp) {
  struct Case {
    Json arguments;
    Lines printedParams;
  };
  const Case cases[] = {
      {nullptr, {}},
      {Json::array({"a", "u", "s"}), {}},
      {Json{{"user", "u"}, {"share", "s"}}, {}},                            // asset missing
      {Json{{"asset", "a"}, {"user", 7}, {"share", "s"}}, {"asset: a"}},    // user not a text
      {Json{{"asset", "a"}, {"user", "u"}}, {"asset: a", "user: u"}},       // share missing
  };
  Ends ends;
  auto handler = ends.attach();
  for (const auto& c : cases) {
    ends.lines.clear();
    ends.replies.clear();
    ends.call("urlParams", c.arguments);
    Lines expected{"urlParams", "hello world from init caller"};
    expected.insert(expected.end(), c.printedParams.begin(), c.printedParams.end());
    ASSERT_GE(ends.lines.size(), expected.size()) << c.arguments.dump();
    EXPECT_EQ(Lines(ends.lines.begin(), ends.lines.begin() + static_cast<long>(expected.size())), expected)
        << c.arguments.dump();
    EXPECT_TRUE(ends.lines.back().starts_with("urlParams refused: ")) << ends.lines.back();
    ASSERT_EQ(ends.replies.size(), 1U);
    EXPECT_EQ(ends.replies[0].kind, MethodResult::Kind::error) << c.arguments.dump();
  }
  ends.lines.clear();
  ends.call("urlParams", Json{{"asset", "a"}, {"user", "u"}, {"share", "s"}});
  EXPECT_EQ(ends.lines.back(), "share: s");
}

TEST(CustomUrlSchemesHandlerTest, OpenSendsTheSchemeAndCompletesWithTheHostsAnswer) {
  Ends ends;
  auto handler = ends.attach();
  std::vector<Json> received;
  std::optional<Json> answer;
  ends.host.setMethodCallHandler([&](const std::string& method, const Json& arguments, MethodReply reply) {
    received.push_back(Json{{"method", method}, {"arguments", arguments}});
    reply(MethodResult::success(*answer));
  });

  answer = true;
  auto opened = handler->open("scheme");
  EXPECT_FALSE(opened.done()) << "the answer comes through the service's end";
  ends.drain();
  ASSERT_TRUE(opened.done());
  EXPECT_TRUE(opened.value());
  EXPECT_EQ(received, (std::vector<Json>{Json{{"method", "open"}, {"arguments", {{"scheme", "scheme"}}}}}));
  EXPECT_EQ(ends.lines, (Lines{"scheme", "Passing the open call on to the host"}));

  answer = nullptr;  // an absent answer counts as false
  auto absent = handler->open("scheme");
  ends.drain();
  ASSERT_TRUE(absent.done());
  EXPECT_FALSE(absent.value());

  // Without a host end the call fails, and nothing else happens.
  ends.host.setMethodCallHandler({});
  auto noHost = handler->open("scheme");
  ends.drain();
  ASSERT_TRUE(noHost.done());
  EXPECT_TRUE(noHost.failed());
  EXPECT_THROW(noHost.value(), std::runtime_error);
}

}  // namespace
}  // namespace kalvex::service
