// A format's classification before and after a reclassification.
#pragma once

#include "core/model/classification.h"
#include "core/model/core_record.h"

namespace kalvex::core {

// Holds a format's classification before and after a change. Both are optional, so a record may
// carry only the new value, only the old one, or both.
struct TrackedAssetEventFormatReclassificationMetadata {
  std::optional<Classification> previous;
  std::optional<Classification> current;

  static constexpr std::string_view kTypeName = "TrackedAssetEventFormatReclassificationMetadata";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedAssetEventFormatReclassificationMetadata::previous, "previous"),
        record::field(&TrackedAssetEventFormatReclassificationMetadata::current, "current"),
    };
  }
};

}  // namespace kalvex::core
