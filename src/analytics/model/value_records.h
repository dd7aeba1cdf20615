// The small records that the analytics event records carry: a point in time and the kind of a
// format's content.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/date_time.h"
#include "common/record/record.h"
#include "analytics/model/enumerations.h"

namespace kalvex::analytics {

using record::field;
using record::Required;
using record::operator==;

// Written in UTC with a trailing "Z", also when it holds a local time.
struct GroupedTimestamp {
  std::optional<DateTime> value;
  std::optional<std::string> readable;
  static constexpr std::string_view kTypeName = "GroupedTimestamp";
  static constexpr auto fields() {
    return std::tuple{field(&GroupedTimestamp::value, "value"),
                      field(&GroupedTimestamp::readable, "readable")};
  }
};

struct Classification {
  Required<ClassificationGenericEnum> generic;
  Required<ClassificationSpecificEnum> specific;
  static constexpr std::string_view kTypeName = "Classification";
  static constexpr auto fields() {
    return std::tuple{field(&Classification::generic, "generic"),
                      field(&Classification::specific, "specific")};
  }
};

}  // namespace kalvex::analytics
