/*
 * Keeps each end's executor in an array indexed by the end, and its handlers in a map keyed by end
 * and channel, all under one mutex. invoke wraps the reply so that it fires at most once and is
 * posted back to the sender's end. It then posts the delivery to the receiving end, where a
 * missing handler or a thrown exception is turned into a result.
 */
#include "common/method_channel.h"

#include <atomic>
#include <exception>
#include <memory>

namespace kalvex {

namespace {

ChannelEnd other(ChannelEnd end) { return end == ChannelEnd::service ? ChannelEnd::host : ChannelEnd::service; }

}  // namespace

// A function-local static, built once on the first call and shared by every later one.
ChannelMessenger& ChannelMessenger::process() {
  static ChannelMessenger messenger;
  return messenger;
}

void ChannelMessenger::setExecutor(ChannelEnd end, ChannelExecutor executor) {
  std::lock_guard lock(mutex_);
  executors_[static_cast<size_t>(end)] = std::move(executor);
}

void ChannelMessenger::setHandler(ChannelEnd end, const std::string& channel, MethodHandler handler) {
  std::lock_guard lock(mutex_);
  if (handler) {
    handlers_[{end, channel}] = std::move(handler);
  } else {
    handlers_.erase({end, channel});
  }
}

MethodHandler ChannelMessenger::handler(ChannelEnd end, const std::string& channel) {
  std::lock_guard lock(mutex_);
  auto found = handlers_.find({end, channel});
  return found == handlers_.end() ? MethodHandler{} : found->second;
}

void ChannelMessenger::post(ChannelEnd end, std::function<void()> work) {
  ChannelExecutor executor;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called outside it: an executor that runs work at once would
    // otherwise deadlock when that work locks mutex_ again through handler or setHandler.
    executor = executors_[static_cast<size_t>(end)];
  }
  if (executor) {
    executor(std::move(work));
  } else {
    work();
  }
}

void ChannelMessenger::invoke(ChannelEnd from, const std::string& channel, std::string method, Json arguments,
                              MethodReply reply) {
  // The answer travels back to the sender's end, once, whatever the handler does.
  MethodReply answer;
  if (reply) {
    // Every copy of answer shares this flag, and exchange returns the old value, so only the first
    // call, from any thread, posts the reply.
    auto done = std::make_shared<std::atomic<bool>>(false);
    answer = [this, from, done, reply = std::move(reply)](MethodResult result) {
      if (done->exchange(true)) return;
      post(from, [reply, result = std::move(result)]() mutable { reply(std::move(result)); });
    };
  } else {
    answer = [](MethodResult) {};
  }
  const ChannelEnd to = other(from);
  post(to, [this, to, channel, method = std::move(method), arguments = std::move(arguments), answer]() {
    // Looked up on arrival, so a handler set or removed after invoke but before delivery is the
    // one that decides.
    MethodHandler receiver = handler(to, channel);
    if (!receiver) {
      answer(MethodResult::missingHandler(channel));
      return;
    }
    try {
      receiver(method, arguments, answer);
    } catch (const std::exception& failure) {
      answer(MethodResult::error("error", failure.what()));
    } catch (...) {
      answer(MethodResult::error("error", "unknown failure"));
    }
  });
}

}  // namespace kalvex
