/*
 * Serves the service's end of the custom-URL-scheme channel. The constructor installs a handler
 * that prints each method name and a fixed greeting. For "urlParams" the handler also prints the
 * asset, user and share texts, then answers success or an invalid_arguments error. open passes a
 * scheme to the host and turns its reply into a LoopFuture<bool>. getURLParams prints with the
 * same routine the handler uses.
 */
#include "service/custom_url_schemes_handler.h"

#include <stdexcept>

namespace kalvex::service {

namespace {

void printUrlParams(const ConsoleLine& print, const Json& arguments) {
  // A non-object argument fails before any line is printed.
  if (!arguments.is_object()) throw std::invalid_argument("urlParams takes a map of texts");
  for (const char* key : {"asset", "user", "share"}) {
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) {
      throw std::invalid_argument(std::string("urlParams has no text under \"") + key + "\"");
    }
    print(std::string(key) + ": " + controlEscaped(found->get<std::string>()));
  }
}

// Holds no reference to the handler object, which the channel may outlive.
void handleCall(const ConsoleLine& print, const std::string& method, const Json& arguments, MethodReply reply) {
  print(controlEscaped(method));
  print("hello world from init caller");
  // Any other method, "hello" included, gets a plain success after the two lines.
  if (method == "urlParams") {
    try {
      printUrlParams(print, arguments);
    } catch (const std::exception& e) {
      // The host asks for no answer, so the refusal is also said here.
      print(std::string("urlParams refused: ") + e.what());
      reply(MethodResult::error("invalid_arguments", e.what()));
      return;
    }
  }
  reply(MethodResult::success());
}

}  // namespace

MethodChannel& CustomUrlSchemesHandler::channel() {
  // A function-local static, so the channel is built once, on the first call, and every handler
  // made with the default shares it.
  static MethodChannel channel(ChannelMessenger::process(), kChannelName, ChannelEnd::service);
  return channel;
}

CustomUrlSchemesHandler::CustomUrlSchemesHandler(MethodChannel& channel, ConsoleLine print)
    : channel_(channel), print_(std::move(print)) {
  // Copying the printer into the closure, instead of capturing this, is what lets handleCall run
  // after the handler object is gone.
  channel_.setMethodCallHandler([print = print_](const std::string& method, const Json& arguments, MethodReply reply) {
    handleCall(print, method, arguments, std::move(reply));
  });
}

server::LoopFuture<bool> CustomUrlSchemesHandler::open(const std::string& scheme) {
  print_(controlEscaped(scheme));
  print_("Passing the open call on to the host");
  server::LoopFuture<bool> answer;
  channel_.invokeMethod("open", Json{{"scheme", scheme}}, [answer](MethodResult result) mutable {
    if (result.ok()) {
      // A success whose value is not a boolean, such as null, completes with false.
      answer.setValue(result.value.is_boolean() && result.value.get<bool>());
    } else if (result.kind == MethodResult::Kind::notImplemented) {
      answer.setError(std::make_exception_ptr(std::runtime_error("The host does not implement \"open\"")));
    } else {
      answer.setError(std::make_exception_ptr(std::runtime_error(result.errorMessage)));
    }
  });
  return answer;
}

void CustomUrlSchemesHandler::getURLParams(const Json& arguments) const { printUrlParams(print_, arguments); }

}  // namespace kalvex::service
