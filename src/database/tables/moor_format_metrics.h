// moor_format_metrics: one row per classification (bare wire names), listing its formats.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "database/column.h"
#include "database/converters/list_converters.h"

namespace kalvex::database {

// One row of moor_format_metrics, with four columns. generic and specific are plain strings rather
// than enums.
struct MoorFormatMetric {
  std::string id;
  std::string generic;
  std::string specific;
  // Not optional, so every row carries a list. StringArrayConverter stores the whole list in the
  // single "identifiers" column.
  std::vector<std::string> identifiers;

  static constexpr std::string_view kRowName = "MoorFormatMetric";
  static constexpr std::string_view kTableName = "moor_format_metrics";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorFormatMetric::id, "id"), column(&MoorFormatMetric::generic, "generic"),
                                     column(&MoorFormatMetric::specific, "specific"),
                                     convertedColumn<StringArrayConverter>(&MoorFormatMetric::identifiers, "identifiers")};
    return c;
  }
};

}  // namespace kalvex::database
