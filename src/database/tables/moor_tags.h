// moor_tags and moor_websites: labels and web addresses of an asset, or of one of its formats.
// The two tables order their common columns differently.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "common/date_time.h"
#include "database/column.h"
#include "database/converters/converters.h"

namespace kalvex::database {

struct MoorTag {
  std::string id;
  // The member is tagText but the SQL column is tag_text. The .field option keeps tagText as the
  // name used in failure lines, as in "• tagText: This column is not nullable ...".
  std::string tagText;
  // Value-initialised by {}. It is stored through MechanismConverter, and as a converted column it
  // is passed over by the integrity check before an insert or replace.
  core::MechanismEnum mechanism{};
  std::string asset;
  DateTime created;
  DateTime updated;
  // Optional, as is deleted; the other members of the row are plain values.
  std::optional<std::string> format;
  std::optional<DateTime> deleted;

  static constexpr std::string_view kRowName = "MoorTag";
  static constexpr std::string_view kTableName = "moor_tags";
  static const auto& columns() {
    // Tuple order is column order. Here mechanism comes right after tag_text and before asset,
    // while MoorWebsite puts asset second and mechanism after name.
    static const auto c = std::tuple{column(&MoorTag::id, "id"),
                                     column(&MoorTag::tagText, "tag_text", {.field = "tagText"}),
                                     convertedColumn<MechanismConverter>(&MoorTag::mechanism, "mechanism"),
                                     column(&MoorTag::asset, "asset"),
                                     column(&MoorTag::created, "created"),
                                     column(&MoorTag::updated, "updated"),
                                     column(&MoorTag::format, "format"),
                                     column(&MoorTag::deleted, "deleted")};
    return c;
  }
};

struct MoorWebsite {
  std::string id;
  std::string asset;
  std::string url;
  std::string name;
  // Converted like MoorTag::mechanism, so its value is not checked before the row is written.
  core::MechanismEnum mechanism{};
  DateTime created;
  DateTime updated;
  std::optional<std::string> format;
  std::optional<DateTime> deleted;

  static constexpr std::string_view kRowName = "MoorWebsite";
  static constexpr std::string_view kTableName = "moor_websites";
  static const auto& columns() {
    // The same function-local static: it is built on the first call, and every call returns that
    // tuple.
    static const auto c = std::tuple{column(&MoorWebsite::id, "id"),
                                     column(&MoorWebsite::asset, "asset"),
                                     column(&MoorWebsite::url, "url"),
                                     column(&MoorWebsite::name, "name"),
                                     convertedColumn<MechanismConverter>(&MoorWebsite::mechanism, "mechanism"),
                                     column(&MoorWebsite::created, "created"),
                                     column(&MoorWebsite::updated, "updated"),
                                     column(&MoorWebsite::format, "format"),
                                     column(&MoorWebsite::deleted, "deleted")};
    return c;
  }
};

}  // namespace kalvex::database
