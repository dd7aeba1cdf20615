#include "service/env_conf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <mutex>
#include <set>

#include "common/closest_name.h"
#include "common/console_line.h"
#include "common/errors.h"
#include "facades/assets_database_facade.h"
#include "facades/formats_database_facade.h"
#include "service/logger.h"

namespace kalvex::service {
namespace {

constexpr const char* kMask = "********";
// How much of a value that is not used a warning repeats.
constexpr size_t kShownValueLength = 80;

struct Values {
  std::optional<std::string> auth0Domain, auth0Redirect, clientId, dbMode, domain, endpoint,
      mixPanelApi, mixPanelPrefsKey, mixPanelToken, mixPanelUserId, segmentWriteKey, sentryDsn,
      segmentEndpoint;
  bool isRelease = false;
};

Values& values() {
  static Values v;
  return v;
}

struct Member {
  std::optional<std::string> Values::*member;
  const char* envKey;
  const char* name;
  bool secret;
};

// One row per member in dump order; the environment key differs from the member name for two.
constexpr std::array<Member, 12> kMembers{{
    {&Values::auth0Domain, "authODomain", "auth0Domain", false},
    {&Values::auth0Redirect, "authORedirect", "auth0Redirect", false},
    {&Values::clientId, "clientId", "clientId", true},
    {&Values::dbMode, "dbMode", "dbMode", false},
    {&Values::domain, "domain", "domain", false},
    {&Values::endpoint, "endpoint", "endpoint", false},
    {&Values::mixPanelApi, "mixPanelApi", "mixPanelApi", true},
    {&Values::mixPanelPrefsKey, "mixPanelPrefsKey", "mixPanelPrefsKey", false},
    {&Values::mixPanelToken, "mixPanelToken", "mixPanelToken", true},
    {&Values::mixPanelUserId, "mixPanelUserId", "mixPanelUserId", false},
    {&Values::segmentWriteKey, "segmentWriteKey", "segmentWriteKey", true},
    {&Values::sentryDsn, "sentryDsn", "sentryDsn", true},
}};

// The request bounds, each with its setting's key and the largest value it takes.
template <class T>
struct Bound {
  T server::InputLimits::*member;
  const char* envKey;
  T most = std::numeric_limits<T>::max();
};
constexpr size_t kMostSeconds = server::InputLimits::kMostSeconds;
constexpr Bound<uint64_t> kBodyBound{&server::InputLimits::maxBodyBytes, "maxRequestBodyBytes"};
constexpr std::array<Bound<size_t>, 17> kBounds{{
    {&server::InputLimits::maxTagsPerAsset, "maxTagsPerAsset"},
    {&server::InputLimits::maxWebsitesPerAsset, "maxWebsitesPerAsset"},
    {&server::InputLimits::maxTagLength, "maxTagLength"},
    {&server::InputLimits::maxWebsiteNameLength, "maxWebsiteNameLength"},
    {&server::InputLimits::maxWebsiteUrlLength, "maxWebsiteUrlLength"},
    {&server::InputLimits::maxShareFieldLength, "maxShareFieldLength"},
    {&server::InputLimits::maxAssetNameLength, "maxAssetNameLength"},
    {&server::InputLimits::maxAssetDescriptionLength, "maxAssetDescriptionLength"},
    {&server::InputLimits::maxApplicationFieldLength, "maxApplicationFieldLength"},
    {&server::InputLimits::maxFormatFieldLength, "maxFormatFieldLength"},
    {&server::InputLimits::streamStallSeconds, "streamStallSeconds", kMostSeconds},
    {&server::InputLimits::streamPingSeconds, "streamPingSeconds", kMostSeconds},
    {&server::InputLimits::requestHeaderSeconds, "requestHeaderSeconds", kMostSeconds},
    {&server::InputLimits::keepAliveSeconds, "keepAliveSeconds", kMostSeconds},
    {&server::InputLimits::bodyStallSeconds, "bodyStallSeconds", kMostSeconds},
    {&server::InputLimits::contentCacheBytes, "contentCacheBytes"},
    {&server::InputLimits::assetsCacheBytes, "assetsCacheBytes"},
}};

// The settings read by key where they are used (EnvConf::setting), beyond the members and bounds.
constexpr std::array<const char*, 8> kOtherSettings{{
    "connectivityProbes", "connectivityIntervalMs",                   // service/os.cpp
    "webAppOrigins",                                                  // service/os.cpp
    "webAppPage", "supportPage", "feedbackPage", "companionInstallPage",  // service/web_pages.cpp
    "DEVELOPER_MENU",                                                 // host/qt/desktop.cpp
}};

// An empty bound is warned about like a malformed one: the line was meant to change something.
template <class T>
void readBound(const EnvMap& env, const Bound<T>& bound, server::InputLimits& limits) {
  auto found = env.find(bound.envKey);
  if (found == env.end()) return;
  const std::string& text = found->second;
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > bound.most) {
    const std::string expected = bound.most == std::numeric_limits<T>::max()
                                     ? "a positive whole number"
                                     : "a whole number from 1 to " + std::to_string(bound.most);
    logger().warning(EnvConf::ignoredSettingText(bound.envKey, text, expected,
                                                 "the default " + std::to_string(limits.*bound.member) +
                                                     " stays in force"));
    return;
  }
  limits.*bound.member = value;
}

server::InputLimits readInputLimits(const EnvMap& env) {
  server::InputLimits limits;
  readBound(env, kBodyBound, limits);
  for (const auto& bound : kBounds) readBound(env, bound, limits);
  return limits;
}

const Member& memberOf(const std::optional<std::string>& value) {
  for (const auto& m : kMembers) {
    if (&(values().*m.member) == &value) return m;
  }
  throw TypeError("Not a configuration member");
}

}  // namespace

void EnvConf::setupFromEnv(const EnvMap& env) {
  for (const auto& m : kMembers) {
    auto found = env.find(m.envKey);
    values().*m.member =
        found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  auto analytics = env.find("segmentEndpoint");
  values().segmentEndpoint =
      analytics == env.end() ? std::nullopt : std::optional<std::string>(analytics->second);
  values().isRelease = true;
  const server::InputLimits limits = readInputLimits(env);
  server::InputLimits::configure(limits);
  storage::FormatsDatabaseFacade::setContentCacheBudget(limits.contentCacheBytes);
  storage::AssetsDatabaseFacade::setEncodedBound(limits.assetsCacheBytes);
}

const std::optional<std::string>& EnvConf::auth0Domain() { return values().auth0Domain; }
const std::optional<std::string>& EnvConf::auth0Redirect() { return values().auth0Redirect; }
const std::optional<std::string>& EnvConf::clientId() { return values().clientId; }
const std::optional<std::string>& EnvConf::dbMode() { return values().dbMode; }
const std::optional<std::string>& EnvConf::domain() { return values().domain; }
const std::optional<std::string>& EnvConf::endpoint() { return values().endpoint; }
const std::optional<std::string>& EnvConf::mixPanelApi() { return values().mixPanelApi; }
const std::optional<std::string>& EnvConf::mixPanelPrefsKey() { return values().mixPanelPrefsKey; }
const std::optional<std::string>& EnvConf::mixPanelToken() { return values().mixPanelToken; }
const std::optional<std::string>& EnvConf::mixPanelUserId() { return values().mixPanelUserId; }
const std::optional<std::string>& EnvConf::segmentWriteKey() { return values().segmentWriteKey; }
const std::optional<std::string>& EnvConf::segmentEndpoint() { return values().segmentEndpoint; }
const std::optional<std::string>& EnvConf::sentryDsn() { return values().sentryDsn; }
bool EnvConf::isRelease() { return values().isRelease; }

bool EnvConf::signInConfigured() { return domain() && clientId() && endpoint(); }

const std::string& EnvConf::required(const std::optional<std::string>& member) {
  if (!member) {
    throw TypeError(std::string("Configuration value \"") + memberOf(member).envKey +
                    "\" is not set");
  }
  return *member;
}

std::optional<std::string> EnvConf::setting(std::string_view key) {
  if (!Environment::isLoaded()) return std::nullopt;
  auto found = Environment::map().find(std::string(key));
  if (found == Environment::map().end() || found->second.empty()) return std::nullopt;
  return found->second;
}

std::string EnvConf::requiredSetting(std::string_view key) {
  auto text = setting(key);
  if (!text) throw ConfigurationError(key, "is not set");
  return *text;
}

namespace {

// Setting "<key>" is ignored: <why>; <then>.
std::string ignoredText(std::string_view key, std::string_view why, std::string_view then) {
  return "Setting \"" + controlEscaped(key) + "\" is ignored: " + std::string(why) + "; " + std::string(then) + ".";
}

}  // namespace

std::string EnvConf::ignoredSettingText(std::string_view key, std::string_view value, std::string_view expected,
                                        std::string_view inForce) {
  // A setting may hold a credential: its value is never repeated.
  bool secret = false;
  for (const auto& m : kMembers) secret = secret || (m.secret && key == m.envKey);
  std::string shown = secret ? std::string(kMask) : controlEscaped(value.substr(0, kShownValueLength));
  if (!secret && value.size() > kShownValueLength) shown += "...";
  return ignoredText(key, "\"" + shown + "\" is not " + std::string(expected), inForce);
}

std::vector<std::string> EnvConf::settingNames() {
  std::vector<std::string> names;
  for (const auto& m : kMembers) names.emplace_back(m.envKey);
  names.emplace_back("segmentEndpoint");
  names.emplace_back(kBodyBound.envKey);
  for (const auto& bound : kBounds) names.emplace_back(bound.envKey);
  for (const char* name : kOtherSettings) names.emplace_back(name);
  return names;
}

std::vector<std::string> EnvConf::settingsFileWarnings() {
  if (!Environment::isLoaded()) return {};
  const std::vector<std::string> names = settingNames();
  std::vector<std::string> warnings;
  for (const auto& [key, file] : Environment::keysFromFiles()) {
    if (std::find(names.begin(), names.end(), key) == names.end()) {
      // Only the name is repeated: the value of a misspelt secret is still a secret.
      const auto closest = closestName(key, names);
      warnings.push_back(ignoredText(key, "no setting has this name (in " + file + ")",
                                     closest ? "the closest one is \"" + *closest + "\"" : "check its spelling"));
    } else if (Environment::map().at(key).empty() &&
               std::find(kOtherSettings.begin(), kOtherSettings.end(), key) != kOtherSettings.end()) {
      // The bounds say so as they are read, with their defaults; the members keep an empty value.
      warnings.push_back(ignoredText(key, "its value is empty (in " + file + ")", "it counts as not set"));
    }
  }
  return warnings;
}

void EnvConf::warnAboutSettingsFiles() {
  for (const auto& warning : settingsFileWarnings()) logger().warning(warning);
}

void EnvConf::warnIgnored(std::string_view key, std::string_view value, std::string_view expected,
                          std::string_view inForce) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> warned;
  {
    std::lock_guard lock(mutex);
    if (!warned.emplace(key).second) return;
  }
  logger().warning(ignoredSettingText(key, value, expected, inForce));
}

std::vector<std::pair<std::string, std::string>> EnvConf::dump() {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&](const Member& m) {
    const auto& value = required(values().*m.member);
    out.emplace_back(m.name, m.secret ? kMask : value);
  };
  add(kMembers[0]);
  add(kMembers[1]);
  out.emplace_back("auth0LogoutReturnTo", kWebApp);
  for (size_t i = 2; i < 6; ++i) add(kMembers[i]);
  out.emplace_back("isRelease", isRelease() ? "true" : "false");
  for (size_t i = 6; i < kMembers.size(); ++i) add(kMembers[i]);
  return out;
}

}  // namespace kalvex::service
