/*
 * Recognises links in the product's scheme and turns a link's query into a SchemeUrlRequest, then
 * acts on it. schemeLength and queryOf do the lexical checks, split cuts the query into pairs, and
 * parseSchemeUrl picks the kind. handleUrl forwards the pairs to the service and reports through
 * the alert action. registerChannel installs the handler that answers the service's calls.
 */
#include "host/url_scheme_channel.h"

#include <cctype>
#include <optional>
#include <vector>

#include "common/json.h"

namespace kalvex::host {

namespace {

// The scheme's length when `text` starts with "<scheme>:", else nothing.
std::optional<size_t> schemeLength(std::string_view text) {
  // A scheme is a letter followed by letters, digits, "+", "-" or "."; "abc:x" gives 3, while
  // "1a:b", ":x" and text without ":" give nothing.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

// The query as written, or nothing when `url` is not a URL (no scheme, blanks or control
// characters) or has no query.
std::optional<std::string_view> queryOf(std::string_view url) {
  if (!schemeLength(url)) return std::nullopt;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // A blank, control byte or DEL anywhere rejects the whole link; bytes from 0x80 up pass.
    if (byte <= 0x20 || byte == 0x7F) return std::nullopt;
  }
  const size_t mark = url.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  const size_t fragment = url.find('#', mark);
  return url.substr(mark + 1, fragment == std::string_view::npos ? std::string_view::npos : fragment - mark - 1);
}

// Always yields at least one part: "" gives one empty part, and "a&&b" gives "a", "" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

bool isProductUrl(std::string_view argument) {
  const auto length = schemeLength(argument);
  if (!length) return false;
  const std::string_view scheme = argument.substr(0, *length);
  const std::string_view product = kUrlScheme;
  if (scheme.size() != product.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    // Only the link's scheme is lowered before the comparison, so "ABC:" matches when kUrlScheme
    // is "abc".
    if (std::tolower(static_cast<unsigned char>(scheme[i])) != product[i]) return false;
  }
  return true;
}

SchemeUrlRequest parseSchemeUrl(std::string_view url) {
  using Kind = SchemeUrlRequest::Kind;
  const auto query = queryOf(url);
  if (!query) return {};
  // Whole-query matches only: "Update" or "update&x=1" go on to the pairs path.
  if (*query == "update") return {Kind::update, {}};
  if (*query == "launch") return {Kind::launch, {}};
  const auto segments = split(*query, '&');
  // Segments after the third are ignored, so "user=a&asset=b&share=c&x" still parses.
  if (segments.size() < 3) return {};
  SchemeUrlRequest request{Kind::urlParams, {}};
  // Only the first three pairs count; a repeated key leaves one of the three keys missing.
  for (size_t i = 0; i < 3; ++i) {
    const auto parts = split(segments[i], '=');
    // A segment without "=" fails; "k=" gives an empty value.
    if (parts.size() < 2) return {};
    request.params[std::string(parts[0])] = std::string(parts[1]);
  }
  for (const char* key : {"user", "asset", "share"}) {
    if (!request.params.contains(key)) return {};
  }
  return request;
}

CustomUrlSchemeHandler::CustomUrlSchemeHandler(ChannelMessenger& messenger, Actions actions, ConsoleLine print)
    : channel_(messenger, kChannelName, ChannelEnd::host), actions_(std::move(actions)), print_(std::move(print)) {}

void CustomUrlSchemeHandler::registerChannel() {
  // The handler captures a copy of print_, not this, and logs the method name escaped before
  // answering.
  channel_.setMethodCallHandler([print = print_](const std::string& method, const Json&, MethodReply reply) {
    print("before open call");
    print(controlEscaped(method));
    reply(method == "open" ? MethodResult::success(true) : MethodResult::notImplemented());
  });
  print_("PLUGIN REGISTERED");
}

void CustomUrlSchemeHandler::hello() { channel_.invokeMethod("hello"); }

void CustomUrlSchemeHandler::handleUrl(const std::string& url) {
  const SchemeUrlRequest request = parseSchemeUrl(url);
  switch (request.kind) {
    case SchemeUrlRequest::Kind::update:
      if (actions_.checkForUpdates) actions_.checkForUpdates();
      return;
    case SchemeUrlRequest::Kind::launch:
      return;
    case SchemeUrlRequest::Kind::urlParams: {
      Json params = Json::object();
      for (const auto& [key, value] : request.params) params[key] = value;
      channel_.invokeMethod("urlParams", std::move(params));
      // The alert shows the whole link, escaped, after the pairs were sent.
      if (actions_.alert) actions_.alert(kOpenAlert + controlEscaped(url));
      return;
    }
    case SchemeUrlRequest::Kind::invalid:
      // Covers every rejected link, including text that is not a URL at all.
      if (actions_.alert) actions_.alert(kInvalidAlert);
      return;
  }
}

}  // namespace kalvex::host
