// The analysis of one format, with the format as an identifier.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_ANALYSIS
#endif

#include "core/model/code_analysis.h"
#include "core/model/core_record.h"
#include "core/model/flattened_image_analysis.h"

namespace kalvex::core {

struct FlattenedAnalysis {
  std::optional<CodeAnalysis> code;
  record::Required<std::string> id;
  record::Required<std::string> format;
  std::optional<FlattenedImageAnalysis> image;

  static constexpr std::string_view kTypeName = "FlattenedAnalysis";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedAnalysis::code, "code"),
        record::field(&FlattenedAnalysis::id, "id"),
        record::field(&FlattenedAnalysis::format, "format"),
        record::field(&FlattenedAnalysis::image, "image"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_ANALYSIS
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_ANALYSIS
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif
