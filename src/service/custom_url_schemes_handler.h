// The service's end of the custom-URL-scheme channel. The host passes the parameters of links in
// the product's scheme ("urlParams") and greets the service once ("hello"); the service prints
// what it is given and does nothing else with it, and can ask the host to open a scheme ("open").
#pragma once

#include <string>

#include "common/console_line.h"
#include "common/json.h"
#include "common/method_channel.h"
#include "common/loop/loop_future.h"

namespace kalvex::service {

class CustomUrlSchemesHandler {
 public:
  static constexpr const char* kChannelName = "com.kalvex.os/custom_url_scheme";

  // The service's end of the channel on the process's messenger, made on first use.
  static MethodChannel& channel();

  // Sets the channel's call handler at once, replacing any earlier one.
  explicit CustomUrlSchemesHandler(MethodChannel& channel = CustomUrlSchemesHandler::channel(),
                                   ConsoleLine print = printLine);
  CustomUrlSchemesHandler(const CustomUrlSchemesHandler&) = delete;
  CustomUrlSchemesHandler& operator=(const CustomUrlSchemesHandler&) = delete;

  // Sends "open" with {"scheme": scheme}. Completes with the host's boolean answer (an absent
  // answer is false), or fails with the host's error, "no handler" included.
  server::LoopFuture<bool> open(const std::string& scheme);

  // Prints the "asset: ", "user: " and "share: " lines of a "urlParams" argument map, in that
  // order. Throws when the map or one of the three texts is missing; the lines printed before
  // the failing key stay printed.
  void getURLParams(const Json& arguments) const;

 private:
  MethodChannel& channel_;
  ConsoleLine print_;
};

}  // namespace kalvex::service
