// A generic and a specific classification of content.
#pragma once

#include "core/model/classification_generic_enum.h"
#include "core/model/classification_specific_enum.h"
#include "core/model/core_record.h"

namespace kalvex::core {

// Both halves are Required and both enumerations are listed in CoreLooseEnums, so any JSON value
// is accepted and unknown text gives no member.
struct Classification {
  record::Required<ClassificationGenericEnum> generic;
  // ClassificationSpecificEnum holds Ext's texts in another order, so map to Ext by wire string
  // (toExt), never by position.
  record::Required<ClassificationSpecificEnum> specific;

  static constexpr std::string_view kTypeName = "Classification";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Classification::generic, "generic"),
        record::field(&Classification::specific, "specific"),
    };
  }
};

}  // namespace kalvex::core
