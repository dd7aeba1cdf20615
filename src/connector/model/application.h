// A client application as the service registered it: the plug-in that connected or the program
// that saved a format.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "common/record/record.h"
#include "connector/model/enumerations.h"

namespace kalvex::connector {

using record::field;
using record::Required;
using record::operator==;

struct Application {
  Required<std::string> id;
  Required<ApplicationNameEnum> name;
  Required<std::string> version;
  Required<PlatformEnum> platform;
  Required<bool> onboarded;
  Required<PrivacyEnum> privacy;
  static constexpr std::string_view kTypeName = "Application";
  static constexpr auto fields() {
    return std::tuple{field(&Application::id, "id"), field(&Application::name, "name"),
                      field(&Application::version, "version"),
                      field(&Application::platform, "platform"),
                      field(&Application::onboarded, "onboarded"),
                      field(&Application::privacy, "privacy")};
  }
};

}  // namespace kalvex::connector
