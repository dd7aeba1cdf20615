// A client application registered with the service.
#pragma once

#include "core/model/application_name_enum.h"
#include "core/model/core_record.h"
#include "core/model/platform_enum.h"
#include "core/model/privacy_enum.h"

namespace kalvex::core {

// All six fields are required, and fields() lists them in declaration order with wire names equal
// to the member names.
struct Application {
  record::Required<std::string> id;
  // Written as the ApplicationNameEnum member's wire string, whose member list is shared with
  // other namespaces.
  record::Required<ApplicationNameEnum> name;
  record::Required<std::string> version;
  record::Required<PlatformEnum> platform;
  // A plain boolean, unlike the enumerated name, platform and privacy fields.
  record::Required<bool> onboarded;
  record::Required<PrivacyEnum> privacy;

  static constexpr std::string_view kTypeName = "Application";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Application::id, "id"),
        record::field(&Application::name, "name"),
        record::field(&Application::version, "version"),
        record::field(&Application::platform, "platform"),
        record::field(&Application::onboarded, "onboarded"),
        record::field(&Application::privacy, "privacy"),
    };
  }
};

}  // namespace kalvex::core
