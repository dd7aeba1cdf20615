// moor_applications: one row per connected client application. Name and platform are stored
// as bare wire strings; privacy through its converter, default OPEN.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "database/column.h"
#include "database/converters/converters.h"

namespace kalvex::database {

struct MoorApplication {
  std::string id;
  std::string name;
  std::string version;
  std::string platform;
  bool onboarded = false;
  std::optional<core::PrivacyEnum> privacy;

  static constexpr std::string_view kRowName = "MoorApplication";
  static constexpr std::string_view kTableName = "moor_applications";
  static const auto& columns() {
    static const auto c = std::tuple{
        column(&MoorApplication::id, "id"),
        column(&MoorApplication::name, "name"),
        column(&MoorApplication::version, "version"),
        column(&MoorApplication::platform, "platform"),
        column(&MoorApplication::onboarded, "onboarded", {.defaultSql = "0"}),
        convertedColumn<PrivacyConverter>(&MoorApplication::privacy, "privacy",
                                          {.defaultSql = sqlQuoted(PrivacyConverter::mapToSql(core::PrivacyEnum::OPEN))})};
    return c;
  }
};

}  // namespace kalvex::database
