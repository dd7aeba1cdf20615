/*
 * Holds the service configuration read from the merged environment and reports on its settings.
 * setupFromEnv copies the twelve kMembers rows and the analytics address into one process-wide
 * Values, sets isRelease, and reads the request bounds into InputLimits, which it puts in force
 * along with the two cache budgets. Other settings are read by key later, through setting and its
 * parsing overload, which warns once per key through warnIgnored. settingsWithoutThem joins the
 * members, the analytics address, the bounds and otherSettings into one list of names;
 * settingNames, the settings-file warnings and the closest-name hints all come from it. dump and
 * required throw TypeError while a member they need is unset.
 */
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
#include "server/runtime/connectivity_checker.h"
#include "service/logger.h"

namespace kalvex::service {
namespace {

// Stands in for a secret value in dump and in warnings, so a credential never reaches the log or
// the developer page.
constexpr const char* kMask = "********";
// Builds the "then" part of a warning, e.g. defaultInForce(10000) gives "the default 10000 stays
// in force".
std::string defaultInForce(uint64_t value) { return "the default " + std::to_string(value) + " stays in force"; }
// How much of a value that is not used a warning repeats.
constexpr size_t kShownValueLength = 80;

// Every field stays absent until setupFromEnv assigns it, and an absent field means its key was
// unset or empty.
struct Values {
  std::optional<std::string> auth0Domain, auth0Redirect, clientId, dbMode, domain, endpoint,
      mixPanelApi, mixPanelPrefsKey, mixPanelToken, mixPanelUserId, segmentWriteKey, sentryDsn,
      segmentEndpoint;
  // Stays false until setupFromEnv runs, since setupFromEnv is the only place that sets it.
  bool isRelease = false;
};

// The function-local static is built on first use, so accessors read an all-absent Values when
// they are called before setupFromEnv.
Values& values() {
  static Values v;
  return v;
}

// A row of kMembers. `member` points into Values, `envKey` is looked up in the environment, and
// `name` labels the entry in dump. When `secret` is set, a non-empty value is masked in dump and
// in warnings.
struct Member {
  std::optional<std::string> Values::*member;
  const char* envKey;
  const char* name;
  bool secret;
  // What holds while the member is not set.
  const char* withoutIt;
};

constexpr const char* kNoSignIn = "sign-in is off";
constexpr const char* kNoConfigurationList = "the developer page lists no configuration";

// One row per member in dump order; the environment key differs from the member name for two.
constexpr std::array<Member, 12> kMembers{{
    {&Values::auth0Domain, "authODomain", "auth0Domain", false, kNoConfigurationList},
    {&Values::auth0Redirect, "authORedirect", "auth0Redirect", false, "a sign-in has no address to return to"},
    {&Values::clientId, "clientId", "clientId", true, kNoSignIn},
    {&Values::dbMode, "dbMode", "dbMode", false, "the start stops"},
    {&Values::domain, "domain", "domain", false, kNoSignIn},
    {&Values::endpoint, "endpoint", "endpoint", false, kNoSignIn},
    {&Values::mixPanelApi, "mixPanelApi", "mixPanelApi", true, kNoConfigurationList},
    {&Values::mixPanelPrefsKey, "mixPanelPrefsKey", "mixPanelPrefsKey", false, kNoConfigurationList},
    {&Values::mixPanelToken, "mixPanelToken", "mixPanelToken", true, kNoConfigurationList},
    {&Values::mixPanelUserId, "mixPanelUserId", "mixPanelUserId", false, kNoConfigurationList},
    {&Values::segmentWriteKey, "segmentWriteKey", "segmentWriteKey", true, "analytics is off"},
    {&Values::sentryDsn, "sentryDsn", "sentryDsn", true, "crash reporting is off"},
}};
// The analytics address is read like a member but has no kMembers row, so it stays out of dump and
// is never masked.
constexpr const char* kAnalyticsAddress = "segmentEndpoint";

// The request bounds, each with its setting's key and the largest value it takes.
template <class T>
struct Bound {
  // The InputLimits field this setting overwrites when its value parses.
  T server::InputLimits::*member;
  const char* envKey;
  // The largest value accepted. It defaults to the type's maximum, which wholeNumberText words as
  // "a positive whole number"; the five time bounds cap at kMostSeconds instead.
  T most = std::numeric_limits<T>::max();
};
constexpr size_t kMostSeconds = server::InputLimits::kMostSeconds;
// The body size is a uint64_t while the other bounds are size_t, so it sits apart from kBounds and
// is read first.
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

// The settings read by key where they are used (EnvConf::setting), beyond the members and bounds,
// each with what holds while it is not set.
struct Other {
  const char* key;
  std::string withoutIt;
};
// Built once on first call. Its keys join settingNames, so a settings file using them is not
// reported as an unknown name, and its texts explain what holds while they are empty.
const std::vector<Other>& otherSettings() {
  static const std::vector<Other> others{
      // service/os.cpp
      {"connectivityProbes", "the three public DNS resolvers are probed"},
      {"connectivityIntervalMs", defaultInForce(server::ConnectivityChecker::kInterval.count())},
      {"webAppOrigins", "no other web application's origin is allowed"},
      // service/web_pages.cpp
      {"webAppPage", "its default page stays in force"},
      {"supportPage", "its default page stays in force"},
      {"feedbackPage", "its default page stays in force"},
      {"companionInstallPage", "its default page stays in force"},
      // host/qt/desktop.cpp
      {"DEVELOPER_MENU", "the developer page and menu stay hidden"},
  };
  return others;
}

// `text` when it is a whole number from 1 to `most`.
template <class T>
std::optional<T> wholeNumber(std::string_view text, T most) {
  // Rejects anything that is not all digits: from_chars rejects a sign or leading space, stops
  // early on "12abc" so `end` falls short, and fails on overflow. Zero and values above `most` are
  // rejected too, so "0" also gives nullopt.
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > most) return std::nullopt;
  return value;
}

std::string wholeNumberText(uint64_t most, std::string_view unit = "") {
  const std::string ofUnit = unit.empty() ? "" : " of " + std::string(unit);
  // For example, most 3600 with unit "milliseconds" gives "a whole number of milliseconds from 1
  // to 3600".
  return most == std::numeric_limits<uint64_t>::max() ? "a positive whole number" + ofUnit
                                                      : "a whole number" + ofUnit + " from 1 to " + std::to_string(most);
}

// An empty bound counts as not set, as every setting's does (the settings files' check says so).
template <class T>
void readBound(const EnvMap& env, const Bound<T>& bound, server::InputLimits& limits) {
  auto found = env.find(bound.envKey);
  // Unset or empty leaves the default untouched, without a warning.
  if (found == env.end() || found->second.empty()) return;
  const std::string& text = found->second;
  const auto value = wholeNumber(text, bound.most);
  if (!value) {
    // Warns every time it is reached, not once per key through warnIgnored, and names the default
    // the limits still hold, because the field has not been overwritten yet.
    logger().warning(EnvConf::ignoredSettingText(bound.envKey, text, wholeNumberText(bound.most),
                                                 defaultInForce(limits.*bound.member)));
    return;
  }
  limits.*bound.member = *value;
}

server::InputLimits readInputLimits(const EnvMap& env) {
  // Starts from a default-constructed InputLimits, so each bound that is unset or malformed keeps
  // that default.
  server::InputLimits limits;
  readBound(env, kBodyBound, limits);
  for (const auto& bound : kBounds) readBound(env, bound, limits);
  return limits;
}

// Matches by address, so `value` must be a reference into values(), as the accessors return. A
// copy of a member matches no row and throws.
const Member& memberOf(const std::optional<std::string>& value) {
  for (const auto& m : kMembers) {
    if (&(values().*m.member) == &value) return m;
  }
  throw TypeError("Not a configuration member");
}

}  // namespace

namespace {

// An empty value counts as not set, as it does for every setting read by key: a line
// "domain=" must not switch sign-in on with no domain.
std::optional<std::string> givenValue(const EnvMap& env, const char* key) {
  auto found = env.find(key);
  if (found == env.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

}  // namespace

void EnvConf::setupFromEnv(const EnvMap& env) {
  // Every member is reassigned, so a second call also clears members whose keys are gone.
  for (const auto& m : kMembers) values().*m.member = givenValue(env, m.envKey);
  values().segmentEndpoint = givenValue(env, kAnalyticsAddress);
  values().isRelease = true;
  const server::InputLimits limits = readInputLimits(env);
  // Limits are put in force before the two caches get their budgets from the same values.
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

// All three must be set: any one absent turns sign-in off, which is why kNoSignIn is the text for
// each of them.
bool EnvConf::signInConfigured() { return domain() && clientId() && endpoint(); }

const std::string& EnvConf::required(const std::optional<std::string>& member) {
  if (!member) {
    // Reports envKey rather than the member's name, since envKey is what a user writes in a
    // settings file.
    throw TypeError(std::string("Configuration value \"") + memberOf(member).envKey +
                    "\" is not set");
  }
  return *member;
}

std::optional<std::string> EnvConf::setting(std::string_view key) {
  // Returns nullopt before Environment::load has succeeded, instead of letting map() throw
  // NotInitializedError.
  if (!Environment::isLoaded()) return std::nullopt;
  auto found = Environment::map().find(std::string(key));
  if (found == Environment::map().end() || found->second.empty()) return std::nullopt;
  return found->second;
}

std::chrono::milliseconds EnvConf::millisecondsSetting(std::string_view key, std::chrono::milliseconds byDefault) {
  // The seconds cap scaled to milliseconds. A value parses only when wholeNumber accepts it;
  // otherwise the lambda throws, and the template setting turns that into one warning and nullopt.
  constexpr uint64_t most = server::InputLimits::kMostSeconds * 1000;
  const auto value = setting(
      key,
      [](const std::string& text) {
        const auto ms = wholeNumber<uint64_t>(text, most);
        if (!ms) throw std::invalid_argument(text);
        return std::chrono::milliseconds(*ms);
      },
      wholeNumberText(most, "milliseconds"), defaultInForce(byDefault.count()));
  return value.value_or(byDefault);
}

std::string EnvConf::requiredSetting(std::string_view key) {
  auto text = setting(key);
  if (!text) throw ConfigurationError(key, "is not set");
  return *text;
}

namespace {

// Setting "<key>" is ignored: <why>; <then>.
std::string ignoredText(std::string_view key, std::string_view why, std::string_view then) {
  // The key is escaped as well as the value, because a settings-file key can hold control
  // characters.
  return "Setting \"" + controlEscaped(key) + "\" is ignored: " + std::string(why) + "; " + std::string(then) + ".";
}

}  // namespace

std::string EnvConf::ignoredSettingText(std::string_view key, std::string_view value, std::string_view expected,
                                        std::string_view inForce) {
  // A setting may hold a credential: its value is never repeated (an empty one is shown as empty).
  bool secret = false;
  // A value counts as secret only when its key is a secret member's envKey and the value is
  // non-empty. Keys of other settings never mask.
  for (const auto& m : kMembers) secret = secret || (m.secret && key == m.envKey && !value.empty());
  // Shows at most 80 characters, with "..." added only when something was cut: a 100-character
  // value shows its first 80 and "...".
  std::string shown = secret ? std::string(kMask) : controlEscaped(value.substr(0, kShownValueLength));
  if (!secret && value.size() > kShownValueLength) shown += "...";
  return ignoredText(key, "\"" + shown + "\" is not " + std::string(expected), inForce);
}

namespace {

// Every setting's name with what holds while it is not set.
std::vector<std::pair<std::string, std::string>> settingsWithoutThem() {
  // Order here is the order of settingNames: members, analytics address, body bound, other bounds,
  // then otherSettings.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& m : kMembers) out.emplace_back(m.envKey, m.withoutIt);
  out.emplace_back(kAnalyticsAddress, "analytics is off");
  // The bound texts name the built-in defaults, not the values now in force.
  const server::InputLimits defaults;
  out.emplace_back(kBodyBound.envKey, defaultInForce(defaults.*kBodyBound.member));
  for (const auto& bound : kBounds) out.emplace_back(bound.envKey, defaultInForce(defaults.*bound.member));
  for (const auto& other : otherSettings()) out.emplace_back(other.key, other.withoutIt);
  return out;
}

}  // namespace

std::vector<std::string> EnvConf::settingNames() {
  std::vector<std::string> names;
  for (auto& [name, withoutIt] : settingsWithoutThem()) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> EnvConf::settingsFileWarnings() {
  if (!Environment::isLoaded()) return {};
  const auto settings = settingsWithoutThem();
  // The candidates for closestName when a key matches no setting.
  const std::vector<std::string> names = settingNames();
  std::vector<std::string> warnings;
  // Only keys whose value came from a file are checked. A key also set in the process environment
  // keeps that source, so it is skipped.
  for (const auto& [key, file] : Environment::keysFromFiles()) {
    const auto setting = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return s.first == key; });
    if (setting == settings.end()) {
      // Only the name is repeated: the value of a misspelt secret is still a secret.
      const auto closest = closestName(key, names);
      warnings.push_back(ignoredText(key, "no setting has this name (in " + file + ")",
                                     closest ? "the closest one is \"" + *closest + "\"" : "check its spelling"));
    } else if (Environment::map().at(key).empty() && key != "dbMode") {
      // An empty value counts as not set. (The start's own check names an empty dbMode.)
      warnings.push_back(ignoredText(key, "its value is empty (in " + file + ")", setting->second));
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
    // Only the first call for a key gets past this. The warning is logged after the lock is
    // released, so logging does not hold the mutex.
    if (!warned.emplace(key).second) return;
  }
  logger().warning(ignoredSettingText(key, value, expected, inForce));
}

std::vector<std::pair<std::string, std::string>> EnvConf::dump() {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&](const Member& m) {
    // required throws TypeError for the first absent member, so dump yields nothing unless all
    // twelve are set.
    const auto& value = required(values().*m.member);
    out.emplace_back(m.name, m.secret ? kMask : value);
  };
  add(kMembers[0]);
  add(kMembers[1]);
  // Lines up with the fixed dump order: auth0Domain and auth0Redirect, the web application's
  // address, members 2 to 5 (clientId to endpoint), isRelease, then members 6 to 11, for 14
  // entries in all.
  out.emplace_back("auth0LogoutReturnTo", kWebApp);
  for (size_t i = 2; i < 6; ++i) add(kMembers[i]);
  out.emplace_back("isRelease", isRelease() ? "true" : "false");
  for (size_t i = 6; i < kMembers.size(); ++i) add(kMembers[i]);
  return out;
}

}  // namespace kalvex::service
