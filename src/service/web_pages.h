// The maker's web pages the desktop opens in the browser: the web application's integrations and
// about pages, the support centre, the feedback form and the companion application's install
// page. Each is a setting with the maker's page as default; only https addresses are opened.
#pragma once

#include <string>

#include "server/pkce/system_browser.h"

namespace kalvex::service {

struct WebPages {
  std::string integrations;
  std::string about;
  std::string help;
  std::string feedback;
  std::string install;

  // From the settings "webAppPage", "supportPage", "feedbackPage" and "companionInstallPage"
  // ("/integrations" and "/about" are appended to the web application's address). A setting
  // that is not an https address is warned about once and its page is off (left empty).
  static WebPages fromSettings();
};

// Whether `url` is an absolute https address with a host (no spaces or control characters).
bool isHttpsPage(const std::string& url);

// Opens `url` with `launcher` when it is an https page; otherwise, or when the launcher fails,
// prints "Cannot Launch Url". Never throws.
void launchUrl(const std::string& url, const server::UrlLauncher& launcher = server::openInSystemBrowser);

}  // namespace kalvex::service
