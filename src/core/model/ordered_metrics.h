// An ordered list of texts derived from the format metrics.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct OrderedMetrics {
  record::Required<std::vector<std::string>> ordered;

  static constexpr std::string_view kTypeName = "OrderedMetrics";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&OrderedMetrics::ordered, "ordered"),
    };
  }
};

}  // namespace kalvex::core
