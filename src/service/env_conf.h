// The service configuration, copied once from the merged environment at start-up.
//
// Plain process-wide values: written by setupFromEnv before the composition root exists, only read
// afterwards. Secret members come only from the environment and are masked in dump().
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/input_limits.h"
#include "service/env_file.h"

namespace kalvex::service {

class EnvConf {
 public:
  // The web application's address, shown as "auth0LogoutReturnTo" and used as the
  // unauthenticated sign-in redirect.
  static constexpr const char* kWebApp = "https://app.kalvex.dev";

  static void setupFromEnv(const EnvMap& env);

  // Each member as set (absent when its key was absent).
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
  static const std::optional<std::string>& sentryDsn();
  static bool isRelease();

  // A member that its reader needs: TypeError naming the key when it is absent.
  static const std::string& required(const std::optional<std::string>& member);

  // Bounds on what one request may bring: the body's size, tags and websites per asset, the
  // length of a tag's text, a website's name and URL and a share's fields. Each comes from its
  // setting ("maxRequestBodyBytes", "maxTagsPerAsset", "maxWebsitesPerAsset", "maxTagLength",
  // "maxWebsiteNameLength", "maxWebsiteUrlLength", "maxShareFieldLength") when that holds a
  // positive whole number, else the default of InputLimits (a malformed one is warned about).
  // setupFromEnv puts them in force for the listener and the resource servers.
  static const server::InputLimits& inputLimits() { return server::InputLimits::current(); }

  // The 14 entries for the developer page, secrets as "********"; TypeError when a
  // configuration member is absent.
  static std::vector<std::pair<std::string, std::string>> dump();
};

}  // namespace kalvex::service
