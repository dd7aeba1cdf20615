// Named method channels between the service and the desktop host, which share one process.
// Each end runs its handlers and receives its replies on its own thread (the service loop, the
// UI thread), so every delivery is posted through that end's executor; nothing runs on the
// sender's stack.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "common/json.h"

namespace kalvex {

enum class ChannelEnd { service, host };

// What a call is answered with: a value (null included), an error, "not implemented", or
// "no handler" when the other end has none on that channel.
struct MethodResult {
  enum class Kind { value, error, notImplemented, missingHandler };

  Kind kind = Kind::value;
  Json value;                // Kind::value
  std::string errorCode;     // Kind::error
  std::string errorMessage;  // Kind::error and Kind::missingHandler

  static MethodResult success(Json value = nullptr) { return {Kind::value, std::move(value), {}, {}}; }
  static MethodResult error(std::string code, std::string message) {
    return {Kind::error, nullptr, std::move(code), std::move(message)};
  }
  static MethodResult notImplemented() { return {Kind::notImplemented, nullptr, {}, {}}; }
  static MethodResult missingHandler(const std::string& channel) {
    return {Kind::missingHandler, nullptr, {}, "No handler for method calls on channel " + channel};
  }

  bool ok() const { return kind == Kind::value; }
};

// Called at most once per call; later calls are ignored.
using MethodReply = std::function<void(MethodResult)>;
using MethodHandler = std::function<void(const std::string& method, const Json& arguments, MethodReply reply)>;
using ChannelExecutor = std::function<void(std::function<void()>)>;

// Routes calls between the two ends. Thread-safe.
class ChannelMessenger {
 public:
  // The one messenger the service and the host of this process share.
  static ChannelMessenger& process();

  // Where `end`'s handlers and replies run. Without one they run at once on the caller's thread.
  void setExecutor(ChannelEnd end, ChannelExecutor executor);

  // Replaces `end`'s handler on `channel`; an empty handler removes it.
  void setHandler(ChannelEnd end, const std::string& channel, MethodHandler handler);

  // Sends a call from `from` to the other end. The handler is looked up when the call arrives
  // there: without one, `reply` gets missingHandler, and a call without `reply` is dropped.
  // A handler that throws answers with an error instead.
  void invoke(ChannelEnd from, const std::string& channel, std::string method, Json arguments,
              MethodReply reply = {});

 private:
  void post(ChannelEnd end, std::function<void()> work);
  MethodHandler handler(ChannelEnd end, const std::string& channel);

  std::mutex mutex_;
  std::array<ChannelExecutor, 2> executors_;
  std::map<std::pair<ChannelEnd, std::string>, MethodHandler> handlers_;
};

// One end of one named channel.
class MethodChannel {
 public:
  MethodChannel(ChannelMessenger& messenger, std::string name, ChannelEnd end)
      : messenger_(messenger), name_(std::move(name)), end_(end) {}

  const std::string& name() const { return name_; }
  void setMethodCallHandler(MethodHandler handler) { messenger_.setHandler(end_, name_, std::move(handler)); }
  void invokeMethod(std::string method, Json arguments = nullptr, MethodReply reply = {}) {
    messenger_.invoke(end_, name_, std::move(method), std::move(arguments), std::move(reply));
  }

 private:
  ChannelMessenger& messenger_;
  std::string name_;
  ChannelEnd end_;
};

}  // namespace kalvex
