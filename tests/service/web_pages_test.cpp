// The maker's pages: only https addresses are ever handed to the browser.
#include "service/web_pages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "service/env_file.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

// The rows cover what isHttpsPage must turn down: another scheme, an upper-case scheme, no host, a
// space or a newline inside the address, a bare option-like string and the empty string.
TEST(WebPages, OnlyHttpsAddressesWithAHostArePages) {
  const std::vector<std::pair<std::string, bool>> table{
      {"https://app.kalvex.dev/integrations", true},
      {"https://kalvex.dev", true},
      {"http://kalvex.dev/about", false},
      {"HTTPS://kalvex.dev", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://kalvex.dev/a b", false},
      {"https://kalvex.dev/\n--new-window", false},
      {"--help", false},
      {"", false}};
  // Streaming url into the failure message names the failing row, since one loop checks all
  // twelve.
  for (const auto& [url, page] : table) EXPECT_EQ(isHttpsPage(url), page) << url;
}

TEST(WebPages, LaunchOpensPagesAndSaysWhenItCannot) {
  std::vector<std::string> opened;
  // record keeps every address handed to the launcher instead of opening anything.
  const server::UrlLauncher record = [&](const std::string& url) { opened.push_back(url); };
  ::testing::internal::CaptureStdout();
  launchUrl("https://kalvex.dev/support", record);
  // The http address and the empty one never reach record; each prints "Cannot Launch Url".
  launchUrl("http://kalvex.dev/support", record);
  launchUrl("", record);
  // The launcher's exception is expected to be caught and reported with the same line, so three
  // lines are printed and only the first https address is recorded.
  launchUrl("https://kalvex.dev/feedback", [](const std::string&) { throw std::runtime_error("no browser"); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot Launch Url\nCannot Launch Url\nCannot Launch Url\n");
  EXPECT_EQ(opened, std::vector<std::string>{"https://kalvex.dev/support"});
}

TEST(WebPages, SettingsReplaceTheMakersPagesAndANonHttpsOneTurnsItsPageOff) {
  testing::TempDir dir;
  const auto file = dir.path() / ".env";
  std::ofstream(file) << "webAppPage=https://web.example/app/\nsupportPage=http://help.example\n"
                      << "feedbackPage=https://feedback.example/form\n";
  // Environment::load must run before fromSettings, which reads the values just written.
  Environment::load(file, {});
  const WebPages pages = WebPages::fromSettings();
  // The test expects the page name appended after webAppPage's trailing slash, with no doubled
  // slash.
  EXPECT_EQ(pages.integrations, "https://web.example/app/integrations");
  EXPECT_EQ(pages.about, "https://web.example/app/about");
  EXPECT_EQ(pages.help, "") << "an http page is never opened";
  EXPECT_EQ(pages.feedback, "https://feedback.example/form");
  EXPECT_EQ(pages.install, "https://kalvex.dev/install") << "unset: the maker's page";
}

}  // namespace
}  // namespace kalvex::service
