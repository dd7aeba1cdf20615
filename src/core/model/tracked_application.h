// A client application as tracked.
#pragma once

#include "core/model/application_name_enum.h"
#include "core/model/core_record.h"
#include "core/model/platform_enum.h"

namespace kalvex::core {

// Identifies a client application by id, a name from ApplicationNameEnum, a free-text version and
// a platform from PlatformEnum. All four are required and keyed by their member names.
struct TrackedApplication {
  record::Required<std::string> id;
  record::Required<ApplicationNameEnum> name;
  // Stored as plain text, so nothing here parses or orders versions.
  record::Required<std::string> version;
  record::Required<PlatformEnum> platform;

  static constexpr std::string_view kTypeName = "TrackedApplication";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedApplication::id, "id"),
        record::field(&TrackedApplication::name, "name"),
        record::field(&TrackedApplication::version, "version"),
        record::field(&TrackedApplication::platform, "platform"),
    };
  }
};

}  // namespace kalvex::core
