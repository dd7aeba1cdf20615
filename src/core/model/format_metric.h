// One classification and the identifiers of the formats that carry it.
#pragma once

#include "core/model/classification_generic_enum.h"
#include "core/model/classification_specific_enum.h"
#include "core/model/core_record.h"

namespace kalvex::core {

// generic and specific together name one classification. identifiers holds plain strings, one per
// format that carries it.
struct FormatMetric {
  record::Required<ClassificationGenericEnum> generic;
  record::Required<ClassificationSpecificEnum> specific;
  // Unlike the list wrappers, this vector has no default value.
  record::Required<std::vector<std::string>> identifiers;

  static constexpr std::string_view kTypeName = "FormatMetric";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FormatMetric::generic, "generic"),
        record::field(&FormatMetric::specific, "specific"),
        record::field(&FormatMetric::identifiers, "identifiers"),
    };
  }
};

}  // namespace kalvex::core
