/*
 * Turns the page settings into https addresses, with a default for each unset key, and opens a
 * page only when it is an https address with a host, swallowing any launcher failure.
 */
#include "service/web_pages.h"

#include <stdexcept>

#include "common/console_line.h"
#include "service/env_conf.h"

namespace kalvex::service {

namespace {

constexpr const char* kSupportPage = "https://kalvex.dev/support";
constexpr const char* kFeedbackPage = "https://kalvex.dev/feedback";
constexpr const char* kInstallPage = "https://kalvex.dev/install";

std::string httpsSetting(const char* key, const std::string& fallback) {
  // An unset key keeps the default; a set value the parser rejects yields no value, so the page
  // becomes empty, that is, off.
  if (!EnvConf::setting(key)) return fallback;
  auto value = EnvConf::setting(
      key,
      [](const std::string& text) {
        if (!isHttpsPage(text)) throw std::invalid_argument(text);
        return text;
      },
      "an https address", "its menu entry opens nothing");
  return value.value_or("");
}

}  // namespace

bool isHttpsPage(const std::string& url) {
  static constexpr std::string_view scheme = "https://";
  // The scheme alone is refused, as is any byte at or below space, or DEL.
  if (!url.starts_with(scheme) || url.size() == scheme.size()) return false;
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  const char first = url[scheme.size()];
  return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}

WebPages WebPages::fromSettings() {
  std::string webApp = httpsSetting("webAppPage", EnvConf::kWebApp);
  while (webApp.ends_with('/')) webApp.pop_back();
  // When the web application's page is off, both derived pages are off too.
  const std::string integrations = webApp.empty() ? "" : webApp + "/integrations";
  const std::string about = webApp.empty() ? "" : webApp + "/about";
  return WebPages{integrations, about, httpsSetting("supportPage", kSupportPage),
                  httpsSetting("feedbackPage", kFeedbackPage), httpsSetting("companionInstallPage", kInstallPage)};
}

void launchUrl(const std::string& url, const server::UrlLauncher& launcher) {
  try {
    // An empty page fails isHttpsPage, so an off page prints the message instead of launching.
    if (isHttpsPage(url) && launcher) {
      launcher(url);
      return;
    }
  } catch (...) {
  }
  printLine("Cannot Launch Url");
}

}  // namespace kalvex::service
