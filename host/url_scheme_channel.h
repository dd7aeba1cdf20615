// The host's end of the custom-URL-scheme channel and the receiver of links in the product's
// scheme. A link's query either asks for an update check ("update"), does nothing ("launch"), or
// carries the three pairs "user", "asset" and "share", which go to the service as "urlParams".
// Nothing is opened or run from a link's values.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/console_line.h"
#include "common/method_channel.h"

namespace kalvex::host {

// The product's URL scheme, as the desktop entry declares it.
inline constexpr const char* kUrlScheme = KALVEX_URL_SCHEME;

// Whether `argument` is a link in the product's scheme (schemes compare without case).
bool isProductUrl(std::string_view argument);

// What a link asks for.
struct SchemeUrlRequest {
  enum class Kind { update, launch, urlParams, invalid };
  Kind kind = Kind::invalid;
  std::map<std::string, std::string> params;  // Kind::urlParams: exactly "user", "asset", "share"
};

// Reads a link's query as written (no percent-decoding, no trimming): "update" and "launch" are
// whole-query words; otherwise the first three "&"-separated segments must each be a key, "=" and
// a value (cut at a second "="), with the keys "user", "asset" and "share" once each.
SchemeUrlRequest parseSchemeUrl(std::string_view url);

class CustomUrlSchemeHandler {
 public:
  static constexpr const char* kChannelName = "com.kalvex.os/custom_url_scheme";
  static constexpr const char* kOpenAlert = "Open Kalvex: ";
  static constexpr const char* kInvalidAlert = "Invalid URL";

  struct Actions {
    // Shows a message to the user; headless, a printed line.
    std::function<void(const std::string& message)> alert;
    // Starts a background update check.
    std::function<void()> checkForUpdates;
  };

  CustomUrlSchemeHandler(ChannelMessenger& messenger, Actions actions, ConsoleLine print = printLine);
  CustomUrlSchemeHandler(const CustomUrlSchemeHandler&) = delete;
  CustomUrlSchemeHandler& operator=(const CustomUrlSchemeHandler&) = delete;

  // Sets the host's handler on the channel: "open" is answered true, anything else "not
  // implemented".
  void registerChannel();
  // The greeting sent once when the host has finished launching; nobody answers it.
  void hello();
  // A link in the product's scheme, as the desktop hands it over.
  void handleUrl(const std::string& url);

  MethodChannel& channel() { return channel_; }

 private:
  MethodChannel channel_;
  Actions actions_;
  ConsoleLine print_;
};

}  // namespace kalvex::host
