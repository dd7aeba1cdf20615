/*
 * Decides which requests may reach the server by their Host and Origin headers. An OriginPolicy
 * holds extra origins, per-path origin lists and per-path refusal answers, all normalized to lower
 * case. originGuard shares one policy among all requests through a const shared pointer. A request
 * needs exactly one Host, which must be a loopback authority, and at most one Origin. That Origin
 * must be an extension or webview scheme, a loopback http origin, an extra origin, or one allowed
 * on the exact request path. A refused request gets its path's refusal answer if one is
 * registered, otherwise a 403.
 */
#include "server/middleware/origin_guard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <stdexcept>

#include <spdlog/spdlog.h>

namespace kalvex::server {

namespace {

constexpr std::array<std::string_view, 4> kTrustedSchemes = {
    "chrome-extension://", "moz-extension://", "safari-web-extension://", "vscode-webview://"};
constexpr std::array<std::string_view, 2> kLoopbackHosts = {"localhost", "127.0.0.1"};

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isPort(std::string_view s) {
  // Only the length and the digits are checked: "8080" and "99999" pass, while "" and "123456" do
  // not.
  return !s.empty() && s.size() <= 5 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "localhost", "localhost:5323", "127.0.0.1", "127.0.0.1:5323".
bool isLoopbackAuthority(std::string_view authority) {
  for (auto host : kLoopbackHosts) {
    if (authority == host) return true;
    // For "localhost:5323", the host matches, the next character is ':' and "5323" is a port.
    // "localhost:" fails the size test, and "localhostx" fails the ':' test.
    if (authority.size() > host.size() + 1 && authority.substr(0, host.size()) == host &&
        authority[host.size()] == ':' && isPort(authority.substr(host.size() + 1))) {
      return true;
    }
  }
  return false;
}

// "https://app.example.com", "http://host:8080/": a scheme, a host, an optional port, no path.
bool isOrigin(std::string_view origin) {
  const size_t separator = origin.find("://");
  // A separator at position 0 would mean an empty scheme, as in "://host", so it is refused.
  if (separator == std::string_view::npos || separator == 0) return false;
  for (char c : origin.substr(0, separator)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  std::string_view authority = origin.substr(separator + 3);
  if (authority.ends_with('/')) authority.remove_suffix(1);
  if (authority.empty() || authority.find_first_of("/?#@") != std::string_view::npos) return false;
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || authority.ends_with(']')) return true;  // no port
  return colon > 0 && isPort(authority.substr(colon + 1));
}

// Origins as compared: lower case, without a trailing "/"; empty ones dropped.
std::vector<std::string> normalizedOrigins(const std::vector<std::string>& origins) {
  std::vector<std::string> out;
  for (const auto& o : origins) {
    std::string_view v = o;
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    if (!v.empty()) out.push_back(lower(v));
  }
  return out;
}

}  // namespace

OriginPolicy::OriginPolicy(std::vector<std::string> extraOrigins) : extraOrigins_(normalizedOrigins(extraOrigins)) {}

std::vector<std::string> OriginPolicy::originsFromSetting(std::string_view setting) {
  std::vector<std::string> origins;
  size_t pos = 0;
  while (pos <= setting.size()) {
    size_t end = setting.find_first_of(", ", pos);
    if (end == std::string_view::npos) end = setting.size();
    const std::string_view entry = setting.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    if (!isOrigin(entry)) {
      // A malformed entry stops the parse with its text, rather than being dropped.
      throw std::invalid_argument("not an origin (scheme://host[:port]): " + std::string(entry));
    }
    // Entries are kept as written; the constructor lower-cases them and strips their slashes.
    origins.emplace_back(entry);
  }
  return origins;
}

OriginPolicy OriginPolicy::fromSetting(std::string_view setting) { return OriginPolicy(originsFromSetting(setting)); }

void OriginPolicy::allowOnPath(std::string path, const std::vector<std::string>& origins) {
  pathOrigins_.emplace_back(std::move(path), normalizedOrigins(origins));
}

void OriginPolicy::answerRefusalOn(std::string path, std::function<Response(Request&)> answer) {
  refusalAnswers_.emplace_back(std::move(path), std::move(answer));
}

std::optional<Response> OriginPolicy::refusalAnswer(Request& request) const {
  for (const auto& [path, answer] : refusalAnswers_) {
    // The path must match exactly, and the first registered answer for that path wins.
    if (request.path() == path) return answer(request);
  }
  return std::nullopt;
}

bool OriginPolicy::allowsOrigin(std::string_view origin, std::string_view path) const {
  // Path lists only add to the global allowance and never remove from it.
  if (allowsOrigin(origin)) return true;
  const std::string o = lower(origin);
  for (const auto& [allowedPath, origins] : pathOrigins_) {
    if (path == allowedPath && std::find(origins.begin(), origins.end(), o) != origins.end()) return true;
  }
  return false;
}

bool OriginPolicy::allowsOrigin(std::string_view origin) const {
  const std::string o = lower(origin);
  for (auto scheme : kTrustedSchemes) {
    if (o.size() > scheme.size() && o.starts_with(scheme)) return true;
  }
  constexpr std::string_view kHttp = "http://";
  // Only plain http is accepted for loopback hosts; an https loopback origin must be listed as an
  // extra origin.
  if (o.starts_with(kHttp) && isLoopbackAuthority(std::string_view(o).substr(kHttp.size()))) return true;
  return std::find(extraOrigins_.begin(), extraOrigins_.end(), o) != extraOrigins_.end();
}

// Host is compared case-insensitively against the same loopback forms as origins.
bool OriginPolicy::allowsHost(std::string_view host) const { return isLoopbackAuthority(lower(host)); }

Middleware originGuard(OriginPolicy policy) {
  // The policy moves into a const shared pointer, so every copy of the hook reads one policy.
  auto shared = std::make_shared<const OriginPolicy>(std::move(policy));
  return createMiddleware({
      .onRequest = [shared](Request& request) -> std::optional<Response> {
        // HTTP/1.1 has exactly one Host: anything else is a malformed request, not a foreign one.
        if (request.message().count(http::field::host) != 1) {
          spdlog::warn("Refused {} {}: {} Host headers", request.method(), request.path(),
                       request.message().count(http::field::host));
          return Response::json(400, Json{{"error", "Bad Request: a request carries exactly one Host header"}});
        }
        // One Origin at most: a second would pass unchecked behind the first.
        bool allowed = request.message().count(http::field::origin) <= 1 &&
                       shared->allowsHost(request.header("Host")) &&
                       (!request.hasHeader("Origin") || shared->allowsOrigin(request.header("Origin"), request.path()));
        if (allowed) return std::nullopt;
        spdlog::warn("Refused {} {}: origin \"{}\" or host \"{}\" is not allowed", request.method(),
                     request.path(), request.header("Origin"), request.header("Host"));
        // A refusal answer registered for this path replaces the generic 403.
        if (auto answer = shared->refusalAnswer(request)) return answer;
        return Response::json(403, Json{{"error", "Forbidden"}});
      },
      .onAnswer = nullptr,
      .onError = nullptr,
  });
}

}  // namespace kalvex::server
