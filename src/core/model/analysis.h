// What the service found out about one format: a code analysis, an image analysis, or both.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_ANALYSIS
#endif

#include "core/model/code_analysis.h"
#include "core/model/core_record.h"
#include "core/model/image_analysis.h"

namespace kalvex::core {

struct Analysis {
  std::optional<CodeAnalysis> code;
  record::Required<std::string> id;
  record::Required<std::string> format;
  std::optional<ImageAnalysis> image;

  static constexpr std::string_view kTypeName = "Analysis";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Analysis::code, "code"),
        record::field(&Analysis::id, "id"),
        record::field(&Analysis::format, "format"),
        record::field(&Analysis::image, "image"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_ANALYSIS
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_ANALYSIS
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#include "core/model/format.h"
#endif
