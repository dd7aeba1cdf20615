// The service configuration, copied once from the merged environment at start-up.
//
// Plain process-wide values: written by setupFromEnv before the composition root exists, only read
// afterwards. Secret members come only from the environment and are masked in dump().
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // The analytics service's address without its "/v1" path ("segmentEndpoint"); analytics is
  // off unless both it and the write key are set. Not part of the developer page's dump.
  static const std::optional<std::string>& segmentEndpoint();
  static const std::optional<std::string>& sentryDsn();
  static bool isRelease();

  // A member that its reader needs: TypeError naming the key when it is absent.
  static const std::string& required(const std::optional<std::string>& member);

  // The 14 entries for the developer page, secrets as "********"; TypeError when a
  // configuration member is absent.
  static std::vector<std::pair<std::string, std::string>> dump();
};

}  // namespace kalvex::service
