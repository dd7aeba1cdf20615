// moor_formats: one row per format of an asset. Role and extension are bare wire strings; the
// classification is stored as its JSON object. Content lives in the format's content file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/date_time.h"
#include "database/column.h"
#include "database/converters/converters.h"

namespace kalvex::database {

// One row of moor_formats, with seventeen columns. Every column position falls within the 32
// positions whose built index TableReadCache can find without taking its lock.
struct MoorFormat {
  std::string id;
  std::string creator;
  // Stored through ClassificationConverter in the single "classification" column.
  core::Classification classification;
  std::optional<std::string> icon;
  std::string role;
  std::string ext;
  std::string application;
  std::string asset;
  // Starts at 0 in a default-built row; the column sets no SQL default of its own.
  int64_t bytes = 0;
  DateTime created;
  DateTime updated;
  std::optional<DateTime> synced;
  std::optional<DateTime> deleted;
  std::optional<std::string> cloud;
  std::optional<std::string> fragment;
  std::optional<std::string> file;
  std::optional<std::string> analysis;

  static constexpr std::string_view kRowName = "MoorFormat";
  static constexpr std::string_view kTableName = "moor_formats";
  static const auto& columns() {
    // The tuple order fixes each column's position: id is position 0 and analysis is position 16.
    static const auto c = std::tuple{
        column(&MoorFormat::id, "id"),
        column(&MoorFormat::creator, "creator"),
        convertedColumn<ClassificationConverter>(&MoorFormat::classification, "classification"),
        column(&MoorFormat::icon, "icon"),
        column(&MoorFormat::role, "role"),
        column(&MoorFormat::ext, "ext"),
        column(&MoorFormat::application, "application"),
        column(&MoorFormat::asset, "asset"),
        column(&MoorFormat::bytes, "bytes"),
        column(&MoorFormat::created, "created"),
        column(&MoorFormat::updated, "updated"),
        column(&MoorFormat::synced, "synced"),
        column(&MoorFormat::deleted, "deleted"),
        column(&MoorFormat::cloud, "cloud"),
        column(&MoorFormat::fragment, "fragment"),
        column(&MoorFormat::file, "file"),
        column(&MoorFormat::analysis, "analysis")};
    return c;
  }
};

}  // namespace kalvex::database
