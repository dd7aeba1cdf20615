#include "service/env_conf.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "service/deployment_info.h"
#include "service/temp_dir.h"

#include <fstream>

namespace kalvex::service {
namespace {

EnvMap fullEnvironment() {
  return {{"authODomain", "auth.example.test"}, {"authORedirect", "http://localhost/cb"},
          {"clientId", "client-secret-id"},      {"dbMode", "LOCAL"},
          {"domain", "id.example.test"},         {"endpoint", "https://api.example.test"},
          {"mixPanelApi", "mp-api-secret"},      {"mixPanelPrefsKey", "prefs"},
          {"mixPanelToken", "mp-token-secret"},  {"mixPanelUserId", "mp-user"},
          {"segmentWriteKey", "segment-secret"}, {"sentryDsn", "https://k@h/1234567"},
          {"_auth0ClientSecret", "never-taken"}};
}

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
  EXPECT_FALSE(EnvConf::segmentEndpoint().has_value());
  EnvMap withAnalytics = fullEnvironment();
  withAnalytics["segmentEndpoint"] = "http://127.0.0.1:9";
  EnvConf::setupFromEnv(withAnalytics);
  EXPECT_EQ(EnvConf::segmentEndpoint(), "http://127.0.0.1:9");
  EXPECT_EQ(EnvConf::dump(), expected) << "the analytics address is no developer-page entry";
  for (const auto& [key, value] : dump) {
    EXPECT_EQ(value.find("secret"), std::string::npos) << key;
  }
}

int portNumber(const std::string& text) {
  size_t used = 0;
  const int port = std::stoi(text, &used);
  if (used != text.size() || port <= 0 || port > 65535) throw std::invalid_argument("not a port number");
  return port;
}

TEST(EnvConf, SettingsReadTheirKeyThroughTheirParser) {
  testing::TempDir dir;
  std::ofstream(dir.path() / ".env") << "good=5323\nbad=53x\nempty=\n";
  Environment::load(dir.path() / ".env", {});

  EXPECT_EQ(EnvConf::setting("good"), "5323");
  EXPECT_EQ(EnvConf::setting("good", portNumber), 5323);
  // Optional: unset, empty and unparsable all read as absent (the feature is off).
  for (const char* key : {"bad", "empty", "unset"}) {
    EXPECT_EQ(EnvConf::setting(key, portNumber), std::nullopt) << key;
  }
  EXPECT_EQ(EnvConf::setting("bad", portNumber), std::nullopt);  // asked again: same answer

  // Required: the failure names the key and why.
  EXPECT_EQ(EnvConf::requiredSetting("good", portNumber), 5323);
  for (auto [key, reason] : {std::pair{"bad", "not a port number"}, {"empty", "is not set"}, {"unset", "is not set"}}) {
    try {
      EnvConf::requiredSetting(key, portNumber);
      ADD_FAILURE() << key << " did not fail";
    } catch (const EnvConf::ConfigurationError& e) {
      EXPECT_EQ(std::string(e.what()), "Setting \"" + std::string(key) + "\" " + reason);
    }
  }
}

TEST(EnvConf, AbsentMembersFailTheirReadersAndTheDump) {
  EnvMap env = fullEnvironment();
  env.erase("dbMode");
  env.erase("segmentWriteKey");
  EnvConf::setupFromEnv(env);
  EXPECT_FALSE(EnvConf::dbMode().has_value());
  EXPECT_EQ(EnvConf::required(EnvConf::domain()), "id.example.test");
  try {
    EnvConf::required(EnvConf::dbMode());
    FAIL() << "expected a type failure";
  } catch (const TypeError& e) {
    EXPECT_NE(std::string(e.what()).find("dbMode"), std::string::npos);
  }
  EXPECT_THROW(EnvConf::dump(), TypeError);
}

TEST(EnvConf, SetupOverwritesEveryMember) {
  EnvConf::setupFromEnv(fullEnvironment());
  EnvConf::setupFromEnv({{"dbMode", "LOCAL"}});
  EXPECT_EQ(EnvConf::dbMode(), "LOCAL");
  EXPECT_FALSE(EnvConf::sentryDsn().has_value());
  EXPECT_TRUE(EnvConf::isRelease());
}

TEST(EnvConf, RequestBoundsComeFromTheirSettingsElseTheirDefaults) {
  EnvConf::setupFromEnv(fullEnvironment());
  const server::InputLimits defaults;
  EXPECT_EQ(EnvConf::inputLimits().maxBodyBytes, 64u * 1024 * 1024);
  EXPECT_EQ(EnvConf::inputLimits().maxTagsPerAsset, 32u);
  EXPECT_EQ(EnvConf::inputLimits().maxTagLength, 128u);
  EXPECT_EQ(EnvConf::inputLimits().maxAssetDescriptionLength, 8192u);

  EnvMap env = fullEnvironment();
  env["maxRequestBodyBytes"] = "1048576";
  env["maxTagsPerAsset"] = "16";
  env["maxWebsiteUrlLength"] = "4096";
  env["maxAssetNameLength"] = "300";
  env["maxApplicationFieldLength"] = "64";
  env["maxFormatFieldLength"] = "512";
  // Malformed: the default stays.
  env["maxTagLength"] = "-5";
  env["maxWebsitesPerAsset"] = "12abc";
  env["maxShareFieldLength"] = "0";
  env["maxWebsiteNameLength"] = "99999999999999999999999";
  env["maxAssetDescriptionLength"] = "1e6";
  EnvConf::setupFromEnv(env);
  const server::InputLimits& read = EnvConf::inputLimits();
  EXPECT_EQ(read.maxBodyBytes, 1048576u);
  EXPECT_EQ(read.maxTagsPerAsset, 16u);
  EXPECT_EQ(read.maxWebsiteUrlLength, 4096u);
  EXPECT_EQ(read.maxAssetNameLength, 300u);
  EXPECT_EQ(read.maxApplicationFieldLength, 64u);
  EXPECT_EQ(read.maxFormatFieldLength, 512u);
  EXPECT_EQ(read.maxTagLength, defaults.maxTagLength);
  EXPECT_EQ(read.maxWebsitesPerAsset, defaults.maxWebsitesPerAsset);
  EXPECT_EQ(read.maxShareFieldLength, defaults.maxShareFieldLength);
  EXPECT_EQ(read.maxWebsiteNameLength, defaults.maxWebsiteNameLength);
  EXPECT_EQ(read.maxAssetDescriptionLength, defaults.maxAssetDescriptionLength);

  EnvConf::setupFromEnv(fullEnvironment());
  EXPECT_EQ(EnvConf::inputLimits().maxBodyBytes, defaults.maxBodyBytes);
}

TEST(DeploymentInfo, LoadsTextsAndDerivesVersion) {
  DeploymentInfo::reset();
  DeploymentInfo::load(Json{{"channel", "dev"}, {"number", "7"}, {"tag", "unknown"},
                            {"branch", "main"}, {"sha1", "abc"}, {"extra", 1}});
  EXPECT_EQ(DeploymentInfo::number(), "7");
  EXPECT_EQ(DeploymentInfo::branch(), "main");
  EXPECT_EQ(DeploymentInfo::sha1(), "abc");
  EXPECT_EQ(DeploymentInfo::version(), "1.0.0");
  DeploymentInfo::load(Json{{"channel", "dev"}, {"number", "7"}, {"tag", "2.3.4"},
                            {"branch", "main"}, {"sha1", "abc"}});
  EXPECT_EQ(DeploymentInfo::version(), "2.3.4");
}

TEST(DeploymentInfo, FailureKeepsMembersReadBeforeIt) {
  DeploymentInfo::reset();
  EXPECT_THROW(DeploymentInfo::load(Json{{"channel", "dev"}, {"number", 42}, {"tag", "t"},
                                         {"branch", "b"}, {"sha1", "s"}}),
               TypeError);
  EXPECT_EQ(DeploymentInfo::number(), "0");
  EXPECT_EQ(DeploymentInfo::sha1(), "0");
  EXPECT_THROW(DeploymentInfo::load(Json{{"channel", "dev"}, {"number", "9"}, {"tag", "t"}}),
               TypeError);
  EXPECT_EQ(DeploymentInfo::number(), "9");
  EXPECT_EQ(DeploymentInfo::tag(), "t");
  EXPECT_EQ(DeploymentInfo::branch(), "unknown");
  EXPECT_THROW(DeploymentInfo::load(Json::array()), TypeError);
  DeploymentInfo::reset();
}

}  // namespace
}  // namespace kalvex::service
