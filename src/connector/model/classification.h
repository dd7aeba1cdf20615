// The generic and the specific kind of a format's content.
#pragma once

#include <string_view>
#include <tuple>

#include "common/record/record.h"
#include "connector/model/enumerations.h"

namespace kalvex::connector {

using record::field;
using record::Required;
using record::operator==;

// Both kinds are Required, so a classification missing either one is incomplete. The generic kind
// uses ClassificationGenericEnum, the same enumeration as CodeAnalysis::type.
struct Classification {
  Required<ClassificationGenericEnum> generic;
  Required<ClassificationSpecificEnum> specific;
  static constexpr std::string_view kTypeName = "Classification";
  static constexpr auto fields() {
    return std::tuple{field(&Classification::generic, "generic"),
                      field(&Classification::specific, "specific")};
  }
};

}  // namespace kalvex::connector
