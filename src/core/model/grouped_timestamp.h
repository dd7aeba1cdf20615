// A point in time (written as UTC ISO-8601) with an optional readable form; both optional.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct GroupedTimestamp {
  std::optional<DateTime> value;
  std::optional<std::string> readable;

  static constexpr std::string_view kTypeName = "GroupedTimestamp";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&GroupedTimestamp::value, "value"),
        record::field(&GroupedTimestamp::readable, "readable"),
    };
  }
};

}  // namespace kalvex::core
