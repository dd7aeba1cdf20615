// Refuses requests from web pages that are not ours, and DNS-rebinding requests.
//
// A request whose Origin header names an origin outside the allowlist gets 403 before any route
// runs (preflight and websocket upgrades included). Allowed: browser-extension and editor
// webview origins, loopback origins (http://localhost[:port], http://127.0.0.1[:port]) and the
// origins of the web-app setting. Requests without Origin (native plug-ins) pass. The Host header
// must name localhost or 127.0.0.1, with or without a port. A repeated Origin or Host is refused.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http/middleware.h"

namespace kalvex::server {

class OriginPolicy {
 public:
  OriginPolicy() = default;
  // Origins from the settings, such as the web application's ("https://app.example.com").
  explicit OriginPolicy(std::vector<std::string> extraOrigins);
  // The web-app setting: origins separated by commas or blanks, each scheme://host[:port] with
  // nothing after it but an optional "/"; std::invalid_argument naming the first that is not.
  static OriginPolicy fromSetting(std::string_view setting);
  static std::vector<std::string> originsFromSetting(std::string_view setting);

  // Also allows these origins on requests for this one path, such as the identity provider's
  // page (and "null", a sandboxed or redirected page) posting a sign-in back to the service.
  void allowOnPath(std::string path, const std::vector<std::string>& origins);

  // A refused request for this path is answered by `answer` instead of the plain 403, such as the
  // sign-in's page for a browser whose form post came from an origin that may not send it.
  void answerRefusalOn(std::string path, std::function<Response(Request&)> answer);
  std::optional<Response> refusalAnswer(Request& request) const;

  bool allowsOrigin(std::string_view origin) const;
  bool allowsOrigin(std::string_view origin, std::string_view path) const;
  bool allowsHost(std::string_view host) const;

 private:
  std::vector<std::string> extraOrigins_;
  std::vector<std::pair<std::string, std::vector<std::string>>> pathOrigins_;
  std::vector<std::pair<std::string, std::function<Response(Request&)>>> refusalAnswers_;
};

Middleware originGuard(OriginPolicy policy);

}  // namespace kalvex::server
