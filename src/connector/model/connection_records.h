// The connect handshake: the body with which a plug-in connects and the context the service
// answers with (its identity and health, the registered application, the signed-in user).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/record/record.h"
#include "connector/model/application.h"
#include "connector/model/enumerations.h"
#include "connector/model/user_profile.h"

namespace kalvex::connector {

// The application as the plug-in describes itself; unknown wire strings fail the read.
struct SeededTrackedApplication {
  Required<ApplicationNameEnum> name;
  Required<std::string> version;
  Required<PlatformEnum> platform;
  static constexpr std::string_view kTypeName = "SeededTrackedApplication";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedApplication::name, "name"),
                      field(&SeededTrackedApplication::version, "version"),
                      field(&SeededTrackedApplication::platform, "platform")};
  }
};

struct SeededConnectorConnection {
  Required<SeededTrackedApplication> application;
  static constexpr std::string_view kTypeName = "SeededConnectorConnection";
  static constexpr auto fields() {
    return std::tuple{field(&SeededConnectorConnection::application, "application")};
  }
};

// The service's own health; the connect answer sets `id` to the context's `os`.
struct OSHealth {
  Required<std::string> id;
  Required<std::string> version;
  static constexpr std::string_view kTypeName = "OSHealth";
  static constexpr auto fields() {
    return std::tuple{field(&OSHealth::id, "id"), field(&OSHealth::version, "version")};
  }
};

struct Health {
  Required<OSHealth> os;
  static constexpr std::string_view kTypeName = "Health";
  static constexpr auto fields() { return std::tuple{field(&Health::os, "os")}; }
};

// The answer of a connect; `user` is absent when nobody is signed in.
struct Context {
  Required<std::string> os;  // the service's identifier
  Required<Application> application;
  Required<Health> health;
  std::optional<UserProfile> user;
  static constexpr std::string_view kTypeName = "Context";
  static constexpr auto fields() {
    return std::tuple{field(&Context::os, "os"), field(&Context::application, "application"),
                      field(&Context::health, "health"), field(&Context::user, "user")};
  }
};

}  // namespace kalvex::connector
