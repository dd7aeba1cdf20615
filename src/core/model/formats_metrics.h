// All format metrics.
#pragma once

#include "core/model/core_record.h"
#include "core/model/format_metric.h"

namespace kalvex::core {

// The one member wraps a list of metrics.
struct FormatsMetrics {
  // It starts as an empty vector, so a freshly built value already holds its required list.
  record::Required<std::vector<FormatMetric>> iterable = std::vector<FormatMetric>{};

  static constexpr std::string_view kTypeName = "FormatsMetrics";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FormatsMetrics::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
