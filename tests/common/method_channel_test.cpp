/*
 * Tests a channel whose two ends share one messenger. TwoEnds gives each end its own queue as its
 * executor, so a call or a reply runs only when the test drains that end's queue, and the tests
 * can check where and when each piece of work runs. The tests show that a handler runs on the
 * receiver's end and its reply arrives on the sender's end, and that only the first reply counts.
 * They also cover calls that find no handler being answered as missing or dropped, a thrown
 * exception coming back as an error reply, and channels with different names on one messenger
 * staying apart.
 */
#include "common/method_channel.h"

#include <deque>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace kalvex {
namespace {

// Each end gets its own queue, standing in for the service loop and the UI thread: nothing
// runs until that end's queue is drained.
struct TwoEnds {
  // Shared by both channels below. The executors set in the constructor decide which queue each
  // end's work lands on.
  ChannelMessenger messenger;
  std::deque<std::function<void()>> serviceQueue;
  std::deque<std::function<void()>> hostQueue;
  // Both channels use the same name and differ only in their end. They are declared after the
  // messenger, so the messenger they are built on already exists.
  MethodChannel service{messenger, "test/channel", ChannelEnd::service};
  MethodChannel host{messenger, "test/channel", ChannelEnd::host};

  TwoEnds() {
    messenger.setExecutor(ChannelEnd::service, [this](auto work) { serviceQueue.push_back(std::move(work)); });
    messenger.setExecutor(ChannelEnd::host, [this](auto work) { hostQueue.push_back(std::move(work)); });
  }
  // The loop checks the queue again after each item, so work queued while draining also runs. Each
  // item is moved out and popped before it runs, so work it pushes goes behind it.
  static void drain(std::deque<std::function<void()>>& queue) {
    while (!queue.empty()) {
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
  // Alternates ends until both queues are empty, because work drained on one end can queue a reply
  // on the other. For example, a call runs on the host, and its reply needs a second pass over the
  // service queue.
  void drainAll() {
    while (!serviceQueue.empty() || !hostQueue.empty()) {
      drain(hostQueue);
      drain(serviceQueue);
    }
  }
};

TEST(MethodChannelTest, CallsRunOnTheReceiversEndAndRepliesOnTheSenders) {
  TwoEnds ends;
  std::vector<std::string> seen;
  ends.host.setMethodCallHandler([&](const std::string& method, const Json& arguments, MethodReply reply) {
    seen.push_back(method + " " + arguments.dump());
    reply(MethodResult::success(true));
    reply(MethodResult::success(false));  // a second answer is ignored
  });
  std::vector<MethodResult> replies;
  ends.service.invokeMethod("open", Json{{"scheme", "scheme"}}, [&](MethodResult result) { replies.push_back(result); });
  // Sent with no reply callback; the handler still runs, with null arguments, as the expected
  // "second null" shows.
  ends.service.invokeMethod("second");

  EXPECT_TRUE(seen.empty()) << "nothing runs on the sender's stack";
  // Draining only the host end runs both calls in the order they were sent; their replies sit on
  // the service queue.
  TwoEnds::drain(ends.hostQueue);
  EXPECT_EQ(seen, (std::vector<std::string>{"open {\"scheme\":\"scheme\"}", "second null"}));
  EXPECT_TRUE(replies.empty()) << "the reply waits for the sender's end";
  TwoEnds::drain(ends.serviceQueue);
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_TRUE(replies[0].ok());
  EXPECT_EQ(replies[0].value, Json(true));
}

TEST(MethodChannelTest, WithoutAHandlerACallIsAnsweredMissingOrDropped) {
  TwoEnds ends;
  std::vector<MethodResult> replies;
  ends.service.invokeMethod("open", nullptr, [&](MethodResult result) { replies.push_back(result); });
  ends.host.invokeMethod("hello");  // no reply wanted, no handler on the service end: dropped
  // A handler set after the call was sent but before it arrives still gets it.
  int hellos = 0;
  ends.service.setMethodCallHandler([&](const std::string&, const Json&, MethodReply reply) {
    ++hellos;
    reply(MethodResult::success());
  });
  // The host's drain answers "open" as missing. The service's drain then delivers "hello" to the
  // handler set after the call was sent.
  ends.drainAll();
  EXPECT_EQ(hellos, 1);
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_EQ(replies[0].kind, MethodResult::Kind::missingHandler);

  // An empty handler removes the current one.
  ends.service.setMethodCallHandler({});
  ends.host.invokeMethod("hello");
  ends.drainAll();
  EXPECT_EQ(hellos, 1) << "a removed handler gets nothing";
}

TEST(MethodChannelTest, AThrowingHandlerAnswersWithAnErrorAndChannelsStayApart) {
  TwoEnds ends;
  ends.host.setMethodCallHandler([](const std::string&, const Json&, MethodReply) {
    throw std::runtime_error("bad arguments");
  });
  // Same messenger, different channel name, and no handler on its host end, so its call must not
  // reach the first channel's throwing handler.
  MethodChannel otherService(ends.messenger, "test/other", ChannelEnd::service);
  std::vector<MethodResult> replies;
  auto keep = [&](MethodResult result) { replies.push_back(result); };
  ends.service.invokeMethod("x", nullptr, keep);
  otherService.invokeMethod("x", nullptr, keep);
  // The replies come back in send order: the throwing channel answers with an error, and the other
  // channel answers with missingHandler.
  ends.drainAll();
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[0].kind, MethodResult::Kind::error);
  EXPECT_EQ(replies[0].errorMessage, "bad arguments");
  EXPECT_EQ(replies[1].kind, MethodResult::Kind::missingHandler);
}

}  // namespace
}  // namespace kalvex
