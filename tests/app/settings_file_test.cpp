// What a settings file holds that does nothing is said once at the start: a key that names no
// setting (with the one it is closest to) and an empty value. Secrets stay unsaid.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "service/env_conf.h"
#include "service/temp_dir.h"
#include "support/build_paths.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, AMisspeltKeyOrAnEmptyValueIsWarnedAboutOnceAndTheServiceStarts) {
  testing::TempDir home;
  const std::string file = (home.path() / "service.env").string();
  testing::ServiceProcess service(home.path(), testing::kEnv +
                                                   "keepAliveSecond=5\n"
                                                   "streamStallSeconds=\n"
                                                   "keepAliveSeconds=\n"
                                                   "webAppPage=\n"
                                                   "sentryDsn=\n"
                                                   "sentryDsnn=https://a-secret-key@errors.example.test/1\n"
                                                   "colourScheme=dark\n");
  ASSERT_TRUE(service.waitFor(R"(Serving data on port (\d+))", std::chrono::seconds(60))) << service.output();
  const std::string output = service.output();
  for (const std::string& warning : {
           "Setting \"keepAliveSecond\" is ignored: no setting has this name (in " + file +
               "); the closest one is \"keepAliveSeconds\".",
           "Setting \"sentryDsnn\" is ignored: no setting has this name (in " + file +
               "); the closest one is \"sentryDsn\".",
           "Setting \"colourScheme\" is ignored: no setting has this name (in " + file + "); check its spelling.",
           "Setting \"streamStallSeconds\" is ignored: its value is empty (in " + file +
               "); the default 30 stays in force.",
           "Setting \"keepAliveSeconds\" is ignored: its value is empty (in " + file +
               "); the default 60 stays in force.",
           "Setting \"webAppPage\" is ignored: its value is empty (in " + file + "); its default page stays in force.",
           "Setting \"sentryDsn\" is ignored: its value is empty (in " + file + "); crash reporting is off.",
       }) {
    EXPECT_EQ(testing::countOf(output, warning), 1u) << warning << "\n" << output;
  }
  // Each empty value is warned about once, in that form only.
  for (const char* key : {"streamStallSeconds", "keepAliveSeconds", "webAppPage", "sentryDsn"}) {
    EXPECT_EQ(testing::countOf(output, "Setting \"" + std::string(key) + "\""), 1u) << key << "\n" << output;
  }
  EXPECT_EQ(output.find("a-secret-key"), std::string::npos) << output;
  EXPECT_EQ(output.find("********"), std::string::npos) << output;
  // The variables of the process environment are not settings to check.
  EXPECT_EQ(output.find("Setting \"HOME\""), std::string::npos) << output;
  EXPECT_EQ(output.find("Setting \"connectivityProbes\""), std::string::npos) << output;
}

// An empty sign-in setting counts as not given: sign-in stays off, as without the settings, and
// the empty line is warned about; the sign-in routes offer no identity provider with an empty domain.
TEST(SettingsFile, AnEmptySignInSettingLeavesSignInOff) {
  testing::TempDir home;
  const std::string file = (home.path() / "service.env").string();
  testing::ServiceProcess service(home.path(), testing::kEnv + "domain=\nclientId=a-client\nendpoint=https://api.example.test\n");
  const auto port = service.waitFor(R"(Serving data on port (\d+))", std::chrono::seconds(60));
  ASSERT_TRUE(port) << service.output();
  const std::string output = service.output();
  EXPECT_EQ(testing::countOf(output, "Setting \"domain\" is ignored: its value is empty (in " + file + "); sign-in is off."),
            1u)
      << output;
  EXPECT_EQ(testing::countOf(output, "Sign-in is off: domain, clientId or endpoint is not set"), 1u) << output;
  const auto challenge = server::testing::httpCall(static_cast<unsigned>(std::stoul(*port)), "GET", "/pkce/challenge");
  EXPECT_EQ(challenge.body.find("\"auth0\""), std::string::npos) << challenge.status << " " << challenge.body;
  EXPECT_EQ(challenge.body.find("a-client"), std::string::npos) << challenge.body;
}

// The example settings file lists every setting the program reads.
TEST(SettingsFile, TheExampleListsEverySetting) {
  std::ifstream in(fs::path(KALVEX_SOURCE_DIR) / "config" / "kalvex-os.env.example");
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& name : EnvConf::settingNames()) {
    EXPECT_NE(text.str().find("\n#" + name + "="), std::string::npos) << name;
  }
}

// The settings files that ship (and the example) name only settings the program reads, in their
// lines and in their commented-out examples.
TEST(SettingsFile, TheShippedFilesNameOnlyKnownSettings) {
  const auto names = EnvConf::settingNames();
  const std::regex line(R"(^#? ?([A-Za-z_][A-Za-z0-9_]*)=)");
  size_t seen = 0;
  for (const char* name : {"defaults.env", "development.env", "kalvex-os.env.example"}) {
    std::ifstream in(fs::path(KALVEX_SOURCE_DIR) / "config" / name);
    ASSERT_TRUE(in) << name;
    for (std::string text; std::getline(in, text);) {
      std::smatch m;
      if (!std::regex_search(text, m, line)) continue;
      ++seen;
      EXPECT_NE(std::find(names.begin(), names.end(), m[1].str()), names.end()) << name << ": " << text;
    }
  }
  EXPECT_GT(seen, 30u);
}

}  // namespace
}  // namespace kalvex::service
