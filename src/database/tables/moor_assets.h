// moor_assets: one row per saved asset. Its formats name it; it names its original and preview
// formats and its share.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "common/date_time.h"
#include "database/column.h"
#include "database/converters/converters.h"

namespace kalvex::database {

// One row of moor_assets, with thirteen columns. created and updated are required DateTime values,
// while synced, deleted and interacted are optional, so NULL reads back as empty.
struct MoorAsset {
  std::string id;
  std::string name;
  std::string creator;
  // Stored through FlattenedPreviewConverter as one column value rather than as separate columns.
  core::FlattenedPreview preview;
  std::string original;
  DateTime created;
  DateTime updated;
  std::optional<DateTime> synced;
  std::optional<DateTime> deleted;
  std::optional<std::string> description;
  std::optional<std::string> share;
  std::optional<core::MechanismEnum> mechanism;
  std::optional<DateTime> interacted;

  static constexpr std::string_view kRowName = "MoorAsset";
  static constexpr std::string_view kTableName = "moor_assets";
  static const auto& columns() {
    static const auto c = std::tuple{
        column(&MoorAsset::id, "id"),
        column(&MoorAsset::name, "name"),
        column(&MoorAsset::creator, "creator"),
        convertedColumn<FlattenedPreviewConverter>(&MoorAsset::preview, "preview"),
        column(&MoorAsset::original, "original"),
        column(&MoorAsset::created, "created"),
        column(&MoorAsset::updated, "updated"),
        column(&MoorAsset::synced, "synced"),
        column(&MoorAsset::deleted, "deleted"),
        column(&MoorAsset::description, "description"),
        column(&MoorAsset::share, "share"),
        convertedColumn<MechanismConverter>(
            &MoorAsset::mechanism, "mechanism",
            {.defaultSql = sqlQuoted(MechanismConverter::mapToSql(core::MechanismEnum::MANUAL))}),
        column(&MoorAsset::interacted, "interacted")};
    return c;
  }
};

}  // namespace kalvex::database
