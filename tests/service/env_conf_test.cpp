/*
 * Exercises EnvConf, a static settings store, together with Environment, which loads settings
 * files, and DeploymentInfo. A test either hands setupFromEnv a map directly, or writes a
 * temporary .env, calls Environment::load and then passes Environment::map() to setupFromEnv.
 * Later reads such as dump, inputLimits, setting and settingsFileWarnings see whatever the last
 * setup or load left, so each test sets that shared state up again before reading. Warnings
 * printed during setup are checked by capturing stdout around the call.
 */
#include "service/env_conf.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "service/deployment_info.h"
#include "service/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace kalvex::service {
namespace {

// Every key the dump reads, with the values of masked keys chosen to contain "secret" so that a
// leaked one is caught by the loop below; "_auth0ClientSecret" has no entry in the expected dump.
EnvMap fullEnvironment() {
  return {{"authODomain", "auth.example.test"}, {"authORedirect", "http://localhost/cb"},
          {"clientId", "client-secret-id"},      {"dbMode", "LOCAL"},
          {"domain", "id.example.test"},         {"endpoint", "https://api.example.test"},
          {"mixPanelApi", "mp-api-secret"},      {"mixPanelPrefsKey", "prefs"},
          {"mixPanelToken", "mp-token-secret"},  {"mixPanelUserId", "mp-user"},
          {"segmentWriteKey", "segment-secret"}, {"sentryDsn", "https://k@h/1234567"},
          {"_auth0ClientSecret", "never-taken"}};
}

// auth0LogoutReturnTo and isRelease are not in the map, yet the dump lists them: the first as
// EnvConf::kWebApp, the second as "true".
TEST(EnvConf, DumpListsFourteenEntriesInOrderWithEverySecretMasked) {
  EnvConf::setupFromEnv(fullEnvironment());
  const auto dump = EnvConf::dump();
  const std::vector<std::pair<std::string, std::string>> expected{
      {"auth0Domain", "auth.example.test"},
      {"auth0Redirect", "http://localhost/cb"},
      {"auth0LogoutReturnTo", EnvConf::kWebApp},
      {"clientId", "********"},
      {"dbMode", "LOCAL"},
      {"domain", "id.example.test"},
      {"endpoint", "https://api.example.test"},
      {"isRelease", "true"},
      {"mixPanelApi", "********"},
      {"mixPanelPrefsKey", "prefs"},
      {"mixPanelToken", "********"},
      {"mixPanelUserId", "mp-user"},
      {"segmentWriteKey", "********"},
      {"sentryDsn", "********"},
  };
  EXPECT_EQ(dump, expected);
  // fullEnvironment has no segmentEndpoint, so it reads as nullopt until the second setup adds
  // one.
  EXPECT_FALSE(EnvConf::segmentEndpoint().has_value());
  EnvMap withAnalytics = fullEnvironment();
  withAnalytics["segmentEndpoint"] = "http://127.0.0.1:9";
  EnvConf::setupFromEnv(withAnalytics);
  EXPECT_EQ(EnvConf::segmentEndpoint(), "http://127.0.0.1:9");
  EXPECT_EQ(EnvConf::dump(), expected) << "the analytics address is no developer-page entry";
  // Loops over the first dump; any masked value that leaked would bring its "secret" text here.
  for (const auto& [key, value] : dump) {
    EXPECT_EQ(value.find("secret"), std::string::npos) << key;
  }
}

// Parser for the setting tests. stoi throws std::invalid_argument when no digit leads and
// std::out_of_range past int. For "53x" stoi returns 53 with used 2 of 3 characters, so the length
// check rejects it, as it also rejects 0 and anything above 65535.
int portNumber(const std::string& text) {
  size_t used = 0;
  const int port = std::stoi(text, &used);
  if (used != text.size() || port <= 0 || port > 65535) throw std::invalid_argument("not a port number");
  return port;
}

TEST(EnvConf, SettingsReadTheirKeyThroughTheirParser) {
  testing::TempDir dir;
  // The file holds a valid value, one the parser rejects and an empty one; "unset" is left out to
  // stand for a missing key.
  std::ofstream(dir.path() / ".env") << "good=5323\nbad=53x\nempty=\n";
  Environment::load(dir.path() / ".env", {});

  EXPECT_EQ(EnvConf::setting("good"), "5323");
  // The parsed form returns the parser's int, while the plain form above returns the raw text.
  EXPECT_EQ(EnvConf::setting("good", portNumber, "a port number", "the default 1 stays in force"), 5323);
  // Optional: unset, empty and unparsable all read as absent (what stays in force is the caller's).
  ::testing::internal::CaptureStdout();
  for (const char* key : {"bad", "empty", "unset"}) {
    EXPECT_EQ(EnvConf::setting(key, portNumber, "a port number", "the default 1 stays in force"), std::nullopt)
        << key;
  }
  // Reading the same bad value a second time must not print its warning again, which the
  // find/rfind check below confirms.
  EXPECT_EQ(EnvConf::setting("bad", portNumber, "a port number", "the default 1 stays in force"),
            std::nullopt);  // asked again: same answer
  const std::string console = ::testing::internal::GetCapturedStdout();
  // One warning, for the value that does not parse, in the one form; the parser's own text
  // ("stoi") is not shown.
  const std::string warning =
      "Setting \"bad\" is ignored: \"53x\" is not a port number; the default 1 stays in force.";
  EXPECT_NE(console.find(warning), std::string::npos) << console;
  // find equal to rfind means the warning text occurs exactly once in the captured output.
  EXPECT_EQ(console.find(warning), console.rfind(warning)) << console;
  EXPECT_EQ(console.find("stoi"), std::string::npos) << console;
  // An empty value counts as not set, so it is never named in a warning here.
  EXPECT_EQ(console.find("\"empty\""), std::string::npos) << console;

  // Required: the failure names the key and why.
  EXPECT_EQ(EnvConf::requiredSetting("good", portNumber), 5323);
  // For "bad" the reason is the text portNumber throws, since stoi itself accepts the leading 53;
  // empty and unset share "is not set".
  for (auto [key, reason] : {std::pair{"bad", "not a port number"}, {"empty", "is not set"}, {"unset", "is not set"}}) {
    try {
      EnvConf::requiredSetting(key, portNumber);
      // ADD_FAILURE rather than FAIL, so the loop goes on to check the remaining keys.
      ADD_FAILURE() << key << " did not fail";
    } catch (const EnvConf::ConfigurationError& e) {
      EXPECT_EQ(std::string(e.what()), "Setting \"" + std::string(key) + "\" " + reason);
    }
  }
}

// Every optional setting whose value is not used says so in one form: the setting, its value
// (masked for a secret, escaped, cut when long), what it should be and what stays in force.
TEST(EnvConf, IgnoredSettingsAreWarnedAboutInOneForm) {
  // The raw value, the wording of what it should be and what stays in force, with the exact
  // sentence each must produce.
  struct Case {
    const char* key;
    std::string value;
    const char* expected;
    const char* inForce;
    std::string text;
  };
  // Beyond the plain cases: secrets are masked (sentryDsn, segmentWriteKey), a newline and an
  // escape character are shown escaped, and a 100-character value is cut to its first 80 followed
  // by "...".
  const Case cases[] = {
      {"connectivityIntervalMs", "abc", "a positive whole number of milliseconds", "the default 10000 stays in force",
       "Setting \"connectivityIntervalMs\" is ignored: \"abc\" is not a positive whole number of milliseconds; "
       "the default 10000 stays in force."},
      {"supportPage", "http://x", "an https address", "its menu entry opens nothing",
       "Setting \"supportPage\" is ignored: \"http://x\" is not an https address; its menu entry opens nothing."},
      {"sentryDsn", "https://secret@host/1", "a valid DSN", "crash reporting is off",
       "Setting \"sentryDsn\" is ignored: \"********\" is not a valid DSN; crash reporting is off."},
      {"segmentWriteKey", "write-key", "a key", "analytics is off",
       "Setting \"segmentWriteKey\" is ignored: \"********\" is not a key; analytics is off."},
      {"webAppOrigins", "a\nforged line\x1b[2J", "a list of origins", "no other origin is allowed",
       "Setting \"webAppOrigins\" is ignored: \"a\\nforged line\\x1b[2J\" is not a list of origins; no other origin is "
       "allowed."},
      {"maxTagLength", std::string(100, '9'), "a positive whole number", "the default 128 stays in force",
       "Setting \"maxTagLength\" is ignored: \"" + std::string(80, '9') +
           "...\" is not a positive whole number; the default 128 stays in force."},
  };
  for (const auto& c : cases) {
    // ignoredSettingText only builds the sentence, so it is checked without loading any file.
    EXPECT_EQ(EnvConf::ignoredSettingText(c.key, c.value, c.expected, c.inForce), c.text) << c.key;
  }
}

// Only what a settings file holds is checked: the process environment's variables are many and
// not ours, and a key it also sets is taken from it.
TEST(EnvConf, SettingsFileWarningsLookOnlyAtTheFilesKeys) {
  testing::TempDir dir;
  const std::string file = (dir.path() / ".env").string();
  // dbMode is valid and draws no warning; keepAliveSecond and shell are unknown names; the last
  // three lines are empty.
  std::ofstream(file) << "dbMode=LOCAL\nkeepAliveSecond=5\nshell=/bin/sh\nDEVELOPER_MENU=\ndomain=\nmaxTagLength=\n";
  // The process environment also sets shell and keepAliveSecond (the latter to an empty value), so
  // those keys are taken from it and the file's lines for them are not checked; XDG_SESSION_TYPE
  // is not in the file and is never looked at.
  Environment::load(file, {{"shell", "/bin/bash"}, {"XDG_SESSION_TYPE", "tty"}, {"keepAliveSecond", ""}});
  // Only the three empty file lines remain to be warned about.
  EXPECT_EQ(EnvConf::settingsFileWarnings(),
            (std::vector<std::string>{
                "Setting \"DEVELOPER_MENU\" is ignored: its value is empty (in " + file +
                    "); the developer page and menu stay hidden.",
                "Setting \"domain\" is ignored: its value is empty (in " + file + "); sign-in is off.",
                "Setting \"maxTagLength\" is ignored: its value is empty (in " + file +
                    "); the default 128 stays in force.",
            }));
  // Without the process environment both unknown names come from the file too, giving five
  // warnings: the three empty ones plus the two checked below.
  Environment::load(file, {});
  const auto warnings = EnvConf::settingsFileWarnings();
  EXPECT_EQ(warnings.size(), 5u);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "Setting \"keepAliveSecond\" is ignored: no setting has this name (in " + file +
                          "); the closest one is \"keepAliveSeconds\"."),
            warnings.end());
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "Setting \"shell\" is ignored: no setting has this name (in " + file + "); check its spelling."),
            warnings.end());
}

// An empty value counts as not set, whatever kind of setting it is (a member, a bound, a setting
// read by key, a secret), and a settings file's empty line is warned about in one form: the
// setting, the file and what holds without it. Nothing else says so again.
TEST(EnvConf, AnEmptyValueCountsAsNotSetAndIsWarnedAboutWithItsFileAndWhatHolds) {
  // One key per kind of setting, with holds being what the warning says stays in effect without
  // it.
  const struct {
    const char* key;
    std::string holds;
  } cases[] = {
      {"domain", "sign-in is off"},
      {"clientId", "sign-in is off"},
      {"endpoint", "sign-in is off"},
      {"sentryDsn", "crash reporting is off"},
      {"segmentEndpoint", "analytics is off"},
      {"mixPanelToken", "the developer page lists no configuration"},
      {"keepAliveSeconds", "the default 60 stays in force"},
      {"maxRequestBodyBytes", "the default 67108864 stays in force"},
      {"connectivityProbes", "the three public DNS resolvers are probed"},
      {"connectivityIntervalMs", "the default 10000 stays in force"},
      {"webAppPage", "its default page stays in force"},
  };
  testing::TempDir dir;
  const std::string file = (dir.path() / ".env").string();
  {
    std::ofstream out(file);
    out << "dbMode=LOCAL\n";
    // One empty line per case, after a valid dbMode that must add no warning of its own.
    for (const auto& c : cases) out << c.key << "=\n";
  }
  ::testing::internal::CaptureStdout();
  Environment::load(file, {});
  // Setup runs while stdout is captured, so any message it printed about an empty value would show
  // up in console.
  EnvConf::setupFromEnv(Environment::map());
  const auto warnings = EnvConf::settingsFileWarnings();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "") << "setting up says nothing of its own about an empty value";
  // Eleven cases must give eleven warnings, and the loop below checks each occurs once, so none is
  // doubled or left out.
  EXPECT_EQ(warnings.size(), std::size(cases));
  for (const auto& c : cases) {
    const std::string warning =
        "Setting \"" + std::string(c.key) + "\" is ignored: its value is empty (in " + file + "); " + c.holds + ".";
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), warning), 1) << warning;
  }
  // Each empty member reads as absent, and each empty bound keeps its default.
  EXPECT_FALSE(EnvConf::domain().has_value());
  EXPECT_FALSE(EnvConf::sentryDsn().has_value());
  EXPECT_FALSE(EnvConf::segmentEndpoint().has_value());
  EXPECT_FALSE(EnvConf::signInConfigured());
  EXPECT_EQ(EnvConf::inputLimits().keepAliveSeconds, 60u);
  EXPECT_EQ(EnvConf::millisecondsSetting("connectivityIntervalMs", std::chrono::milliseconds(10'000)),
            std::chrono::milliseconds(10'000));

  // One empty sign-in value is enough to leave sign-in off; given whole, it is on.
  EnvMap signIn{{"domain", "id.example.test"}, {"clientId", "client"}, {"endpoint", "https://api.example.test"}};
  EnvConf::setupFromEnv(signIn);
  EXPECT_TRUE(EnvConf::signInConfigured());
  for (const char* key : {"domain", "clientId", "endpoint"}) {
    EnvMap withOneEmpty = signIn;
    // operator[] replaces the existing value and leaves the other two as they were.
    withOneEmpty[key] = "";
    EnvConf::setupFromEnv(withOneEmpty);
    EXPECT_FALSE(EnvConf::signInConfigured()) << key;
  }
  // An empty secret is shown as empty, not masked as if a value had been typed.
  EXPECT_EQ(EnvConf::ignoredSettingText("sentryDsn", "", "a valid DSN", "crash reporting is off"),
            "Setting \"sentryDsn\" is ignored: \"\" is not a valid DSN; crash reporting is off.");
}

TEST(EnvConf, AbsentMembersFailTheirReadersAndTheDump) {
  // Two members are removed so their readers, and the dump that reads them, meet an absent value.
  EnvMap env = fullEnvironment();
  env.erase("dbMode");
  env.erase("segmentWriteKey");
  EnvConf::setupFromEnv(env);
  EXPECT_FALSE(EnvConf::dbMode().has_value());
  // required unwraps a member that is present.
  EXPECT_EQ(EnvConf::required(EnvConf::domain()), "id.example.test");
  try {
    // On an absent member required throws TypeError, whose message names the key.
    EnvConf::required(EnvConf::dbMode());
    FAIL() << "expected a type failure";
  } catch (const TypeError& e) {
    EXPECT_NE(std::string(e.what()).find("dbMode"), std::string::npos);
  }
  // With members absent the dump throws instead of listing fewer entries.
  EXPECT_THROW(EnvConf::dump(), TypeError);
}

TEST(EnvConf, SetupOverwritesEveryMember) {
  EnvConf::setupFromEnv(fullEnvironment());
  // The second setup is given only dbMode; every other member is reset rather than kept from the
  // first setup.
  EnvConf::setupFromEnv({{"dbMode", "LOCAL"}});
  EXPECT_EQ(EnvConf::dbMode(), "LOCAL");
  EXPECT_FALSE(EnvConf::sentryDsn().has_value());
  // isRelease stays true although neither map sets it.
  EXPECT_TRUE(EnvConf::isRelease());
}

TEST(EnvConf, RequestBoundsComeFromTheirSettingsElseTheirDefaults) {
  EnvConf::setupFromEnv(fullEnvironment());
  // A default-constructed InputLimits supplies the fallback each malformed value below must leave
  // in force.
  const server::InputLimits defaults;
  // 64 MiB is 67108864, the default that an empty maxRequestBodyBytes warning names elsewhere in
  // this file.
  EXPECT_EQ(EnvConf::inputLimits().maxBodyBytes, 64u * 1024 * 1024);
  EXPECT_EQ(EnvConf::inputLimits().maxTagsPerAsset, 32u);
  EXPECT_EQ(EnvConf::inputLimits().maxTagLength, 128u);
  EXPECT_EQ(EnvConf::inputLimits().maxAssetDescriptionLength, 8192u);
  EXPECT_EQ(EnvConf::inputLimits().streamPingSeconds, 150u);

  EnvMap env = fullEnvironment();
  env["maxRequestBodyBytes"] = "1048576";
  env["maxTagsPerAsset"] = "16";
  env["maxWebsiteUrlLength"] = "4096";
  env["maxAssetNameLength"] = "300";
  env["maxApplicationFieldLength"] = "64";
  env["maxFormatFieldLength"] = "512";
  env["streamPingSeconds"] = "5";
  // Malformed: the default stays.
  env["maxTagLength"] = "-5";
  env["maxWebsitesPerAsset"] = "12abc";
  env["maxShareFieldLength"] = "0";
  env["maxWebsiteNameLength"] = "99999999999999999999999";
  env["maxAssetDescriptionLength"] = "1e6";
  env["streamStallSeconds"] = "";
  // Exactly the bound, which must be accepted rather than rejected.
  env["bodyStallSeconds"] = std::to_string(server::InputLimits::kMostSeconds);
  ::testing::internal::CaptureStdout();
  EnvConf::setupFromEnv(env);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Setting \"maxTagLength\" is ignored: \"-5\" is not a positive whole number; the default " +
                         std::to_string(defaults.maxTagLength) + " stays in force."),
            std::string::npos)
      << console;
  // An empty value counts as not set (the settings files' check names its file).
  EXPECT_EQ(console.find("\"streamStallSeconds\""), std::string::npos) << console;
  const server::InputLimits& read = EnvConf::inputLimits();
  EXPECT_EQ(read.maxBodyBytes, 1048576u);
  EXPECT_EQ(read.maxTagsPerAsset, 16u);
  EXPECT_EQ(read.maxWebsiteUrlLength, 4096u);
  EXPECT_EQ(read.maxAssetNameLength, 300u);
  EXPECT_EQ(read.maxApplicationFieldLength, 64u);
  EXPECT_EQ(read.maxFormatFieldLength, 512u);
  EXPECT_EQ(read.streamPingSeconds, 5u);
  // The largest allowed value is kept as given.
  EXPECT_EQ(read.bodyStallSeconds, server::InputLimits::kMostSeconds);
  EXPECT_EQ(read.streamStallSeconds, defaults.streamStallSeconds);
  EXPECT_EQ(read.maxTagLength, defaults.maxTagLength);
  EXPECT_EQ(read.maxWebsitesPerAsset, defaults.maxWebsitesPerAsset);
  EXPECT_EQ(read.maxShareFieldLength, defaults.maxShareFieldLength);
  EXPECT_EQ(read.maxWebsiteNameLength, defaults.maxWebsiteNameLength);
  EXPECT_EQ(read.maxAssetDescriptionLength, defaults.maxAssetDescriptionLength);

  // A later setup without these keys brings the defaults back; bounds are not carried over from
  // the previous setup.
  EnvConf::setupFromEnv(fullEnvironment());
  EXPECT_EQ(EnvConf::inputLimits().maxBodyBytes, defaults.maxBodyBytes);
}

// Every time setting takes at most InputLimits::kMostSeconds' worth: past it a timer counted in
// nanoseconds would wrap round, to a time far ahead or to one already past (which fires at once,
// over and over). Such a value is warned about and the default stays; the longest one is taken.
TEST(EnvConf, TimeSettingsPastTheirBoundAreWarnedAboutAndTheDefaultStays) {
  // The seconds bound as text; appending "000" gives the same span in milliseconds.
  const std::string seconds = std::to_string(server::InputLimits::kMostSeconds);
  const std::string milliseconds = seconds + "000";
  // Turns a member pointer into a getter that reads the current InputLimits after each setup.
  auto limit = [](size_t server::InputLimits::*member) {
    return [member] { return static_cast<uint64_t>(EnvConf::inputLimits().*member); };
  };
  const struct {
    const char* key;
    std::string expected;  // what the warning says the value is not
    std::string longest;
    std::vector<std::string> past;  // wrapping round to a time already past, then to one far ahead
    std::function<uint64_t()> inForce;
  } settings[] = {
      {"streamPingSeconds", "a whole number from 1 to " + seconds, seconds, {"10000000000", "99999999999999"},
       limit(&server::InputLimits::streamPingSeconds)},
      {"streamStallSeconds", "a whole number from 1 to " + seconds, seconds, {"10000000000", "99999999999999"},
       limit(&server::InputLimits::streamStallSeconds)},
      {"requestHeaderSeconds", "a whole number from 1 to " + seconds, seconds, {"10000000000", "99999999999999"},
       limit(&server::InputLimits::requestHeaderSeconds)},
      {"keepAliveSeconds", "a whole number from 1 to " + seconds, seconds, {"10000000000", "99999999999999"},
       limit(&server::InputLimits::keepAliveSeconds)},
      {"bodyStallSeconds", "a whole number from 1 to " + seconds, seconds, {"10000000000", "99999999999999"},
       limit(&server::InputLimits::bodyStallSeconds)},
      {"connectivityIntervalMs", "a whole number of milliseconds from 1 to " + milliseconds, milliseconds,
       {"9223372036855", "99999999999999"},
       [] {
         // The connectivity interval is not part of InputLimits, so it is read by key with 10000
         // ms as the fallback.
         return static_cast<uint64_t>(
             EnvConf::millisecondsSetting("connectivityIntervalMs", std::chrono::milliseconds(10'000)).count());
       }},
  };
  testing::TempDir dir;
  const auto file = dir.path() / ".env";
  // Rewrites the file with a valid dbMode plus one line, then reloads and sets up again, so each
  // value reaches EnvConf exactly as a settings file would give it.
  auto load = [&](const std::string& line) {
    std::ofstream(file) << "dbMode=LOCAL\n" << line << "\n";
    Environment::load(file, {});
    EnvConf::setupFromEnv(Environment::map());
  };
  for (const auto& s : settings) {
    // Loading with no extra line gives the default that the warnings and later reads are compared
    // against.
    load("");
    const uint64_t byDefault = s.inForce();
    std::string console;
    for (const auto& value : s.past) {
      ::testing::internal::CaptureStdout();
      load(std::string(s.key) + "=" + value);
      // A value past the bound must leave the default in force.
      EXPECT_EQ(s.inForce(), byDefault) << s.key << "=" << value;
      console += ::testing::internal::GetCapturedStdout();
    }
    // (A setting read where it is used is warned about once per run, for its first value.)
    const std::string first = s.past.front();
    EXPECT_NE(console.find("Setting \"" + std::string(s.key) + "\" is ignored: \"" + first + "\" is not " + s.expected +
                           "; the default " + std::to_string(byDefault) + " stays in force."),
              std::string::npos)
        << console;
    load(std::string(s.key) + "=" + s.longest);
    // The bound itself, kMostSeconds for a seconds setting, is taken as it is.
    EXPECT_EQ(std::to_string(s.inForce()), s.longest) << s.key;
  }
}

TEST(DeploymentInfo, LoadsTextsAndDerivesVersion) {
  // Clears state left by earlier tests before loading.
  DeploymentInfo::reset();
  // The "extra" key is ignored, and the tag "unknown" makes version fall back to 1.0.0.
  DeploymentInfo::load(Json{{"channel", "dev"}, {"number", "7"}, {"tag", "unknown"},
                            {"branch", "main"}, {"sha1", "abc"}, {"extra", 1}});
  EXPECT_EQ(DeploymentInfo::number(), "7");
  EXPECT_EQ(DeploymentInfo::branch(), "main");
  EXPECT_EQ(DeploymentInfo::sha1(), "abc");
  EXPECT_EQ(DeploymentInfo::version(), "1.0.0");
  DeploymentInfo::load(Json{{"channel", "dev"}, {"number", "7"}, {"tag", "2.3.4"},
                            {"branch", "main"}, {"sha1", "abc"}});
  // A real tag becomes the version.
  EXPECT_EQ(DeploymentInfo::version(), "2.3.4");
}

TEST(DeploymentInfo, FailureKeepsMembersReadBeforeIt) {
  DeploymentInfo::reset();
  // number is a JSON number rather than a string, so the load throws.
  EXPECT_THROW(DeploymentInfo::load(Json{{"channel", "dev"}, {"number", 42}, {"tag", "t"},
                                         {"branch", "b"}, {"sha1", "s"}}),
               TypeError);
  // Both keep the values reset left them with, "0".
  EXPECT_EQ(DeploymentInfo::number(), "0");
  EXPECT_EQ(DeploymentInfo::sha1(), "0");
  // This object lacks branch and sha1, so the load throws after taking number and tag, and branch
  // keeps its reset value "unknown".
  EXPECT_THROW(DeploymentInfo::load(Json{{"channel", "dev"}, {"number", "9"}, {"tag", "t"}}),
               TypeError);
  EXPECT_EQ(DeploymentInfo::number(), "9");
  EXPECT_EQ(DeploymentInfo::tag(), "t");
  EXPECT_EQ(DeploymentInfo::branch(), "unknown");
  // A JSON array is not an object and throws as well.
  EXPECT_THROW(DeploymentInfo::load(Json::array()), TypeError);
  // Reset again so later tests start from the reset values.
  DeploymentInfo::reset();
}

}  // namespace
}  // namespace kalvex::service
