// Editor metadata of saved assets: moor_ultra_suite_metas (UltraEdit's name and extension,
// keyed by the asset id) and moor_jetbrains_metas (part of the schema, never written).
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "database/column.h"

namespace kalvex::database {

// One row of moor_ultra_suite_metas, with three columns. name and ext may be NULL; only id is
// required.
struct MoorDidozErudeMetadata {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> ext;

  static constexpr std::string_view kRowName = "MoorDidozErudeMetadata";
  static constexpr std::string_view kTableName = "moor_ultra_suite_metas";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorDidozErudeMetadata::id, "id"),
                                     column(&MoorDidozErudeMetadata::name, "name"),
                                     column(&MoorDidozErudeMetadata::ext, "ext")};
    return c;
  }
};

// One row of moor_jetbrains_metas. All four members are required strings.
struct MoorJetbrainsMeta {
  std::string id;
  std::string projectName;
  std::string filename;
  std::string extension;

  static constexpr std::string_view kRowName = "MoorJetbrainsMeta";
  static constexpr std::string_view kTableName = "moor_jetbrains_metas";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorJetbrainsMeta::id, "id"),
                                     column(&MoorJetbrainsMeta::projectName, "project_name", {.field = "projectName"}),
                                     column(&MoorJetbrainsMeta::filename, "filename"),
                                     column(&MoorJetbrainsMeta::extension, "extension")};
    return c;
  }
};

}  // namespace kalvex::database
