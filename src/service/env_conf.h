// The service configuration, copied once from the merged environment at start-up.
//
// Plain process-wide values: written by setupFromEnv before the composition root exists, only read
// afterwards. Secret members come only from the environment and are masked in dump().
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "server/runtime/input_limits.h"
#include "service/env_file.h"

namespace kalvex::service {

class EnvConf {
 public:
  // The web application's address, shown as "auth0LogoutReturnTo" and used as the
  // unauthenticated sign-in redirect.
  static constexpr const char* kWebApp = "https://app.kalvex.dev";

  // Why a required setting stopped the start; the message names the key.
  class ConfigurationError : public std::runtime_error {
   public:
    ConfigurationError(std::string_view key, std::string_view reason)
        : std::runtime_error("Setting \"" + std::string(key) + "\" " + std::string(reason)) {}
  };

  static void setupFromEnv(const EnvMap& env);

  // Each member as set (absent when its key was absent or its value empty).
  static const std::optional<std::string>& auth0Domain();
  static const std::optional<std::string>& auth0Redirect();
  static const std::optional<std::string>& clientId();
  static const std::optional<std::string>& dbMode();
  static const std::optional<std::string>& domain();
  static const std::optional<std::string>& endpoint();
  static const std::optional<std::string>& mixPanelApi();
  static const std::optional<std::string>& mixPanelPrefsKey();
  static const std::optional<std::string>& mixPanelToken();
  static const std::optional<std::string>& mixPanelUserId();
  static const std::optional<std::string>& segmentWriteKey();
  // The analytics service's address without its "/v1" path ("segmentEndpoint"); analytics is
  // off unless both it and the write key are set. Not part of the developer page's dump.
  static const std::optional<std::string>& segmentEndpoint();
  static const std::optional<std::string>& sentryDsn();
  static bool isRelease();
  // Whether an identity provider is configured (domain, clientId and endpoint all set). Without
  // one, nothing offers a sign-in.
  static bool signInConfigured();

  // A member that its reader needs: TypeError naming the key when it is absent.
  static const std::string& required(const std::optional<std::string>& member);

  // Bounds on what one request may bring: the body's size, tags and websites per asset, the
  // length of a tag's text, a website's name and URL, a share's fields, an asset's name and
  // description, an application's identifier and version and a format's icon and cloud texts.
  // Each comes from its setting ("maxRequestBodyBytes", "maxTagsPerAsset", "maxWebsitesPerAsset",
  // "maxTagLength", "maxWebsiteNameLength", "maxWebsiteUrlLength", "maxShareFieldLength",
  // "maxAssetNameLength", "maxAssetDescriptionLength", "maxApplicationFieldLength",
  // "maxFormatFieldLength"), and the connections' time limits ("streamStallSeconds",
  // "streamPingSeconds", "requestHeaderSeconds", "keepAliveSeconds", "bodyStallSeconds") when
  // that holds a positive whole number (a time at most InputLimits::kMostSeconds), else the
  // default of InputLimits (a malformed one is warned about).
  // setupFromEnv puts them in force for the listener and the resource servers.
  static const server::InputLimits& inputLimits() { return server::InputLimits::current(); }

  // Settings beyond the members above, read from the loaded environment by key; absent when
  // the key is unset or empty, or before the environment is loaded.
  static std::optional<std::string> setting(std::string_view key);

  // An optional setting given to `parse` (value -> T, throws when the value does not parse).
  // A value that does not parse is not used: one warning (ignoredSettingText) naming the key, the
  // value, what it should be and what stays in force, and the setting reads as absent. Never
  // throws. `expected` completes "... is not " ("a positive whole number of milliseconds");
  // `inForce` says what the service does instead ("the default 10000 stays in force",
  // "connectivity checks are off").
  template <class Parse>
  static auto setting(std::string_view key, Parse parse, std::string_view expected, std::string_view inForce)
      -> std::optional<std::decay_t<std::invoke_result_t<Parse, const std::string&>>> {
    auto text = setting(key);
    if (!text) return std::nullopt;
    try {
      return parse(*text);
    } catch (const std::exception&) {
      // The parser's own text is not shown: it may name a library function, not the setting.
      warnIgnored(key, *text, expected, inForce);
      return std::nullopt;
    }
  }

  // A time setting in milliseconds: a whole number from 1 to InputLimits::kMostSeconds' worth (a
  // longer one would wrap round in a timer and fire at once); else `byDefault`, with the warning
  // above when a value was given that does not parse.
  static std::chrono::milliseconds millisecondsSetting(std::string_view key, std::chrono::milliseconds byDefault);

  // The one form of the warning for an optional setting whose value is not used:
  //   Setting "<key>" is ignored: "<value>" is not <expected>; <inForce>.
  // The value is masked for a secret setting, its control characters escaped and a long one cut.
  static std::string ignoredSettingText(std::string_view key, std::string_view value, std::string_view expected,
                                        std::string_view inForce);
  // That warning in the log, once per key (later calls for the same key stay quiet).
  static void warnIgnored(std::string_view key, std::string_view value, std::string_view expected,
                          std::string_view inForce);

  // Every setting's name: the members', the bounds' and those read by key where they are used.
  static std::vector<std::string> settingNames();
  // What the loaded settings files hold that does nothing, in the form above: a key that names no
  // setting (with the setting it is closest to, when one is close) and an empty value, which counts
  // as not set (with what holds then). The process environment is not looked at: it holds many
  // other variables.
  static std::vector<std::string> settingsFileWarnings();
  // Those warnings in the log (at each start, after setupFromEnv).
  static void warnAboutSettingsFiles();

  // A setting the service cannot start without: ConfigurationError naming the key when it is
  // unset or does not parse.
  static std::string requiredSetting(std::string_view key);
  template <class Parse>
  static auto requiredSetting(std::string_view key, Parse parse)
      -> std::decay_t<std::invoke_result_t<Parse, const std::string&>> {
    const std::string text = requiredSetting(key);
    try {
      return parse(text);
    } catch (const std::exception& e) {
      throw ConfigurationError(key, e.what());
    }
  }

  // The 14 entries for the developer page, secrets as "********"; TypeError when a
  // configuration member is absent.
  static std::vector<std::pair<std::string, std::string>> dump();
};

}  // namespace kalvex::service
