// The image part of an analysis, with its analysis as an identifier.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_IMAGE_ANALYSIS
#endif

#include "core/model/core_record.h"
#include "core/model/flattened_ocr_analysis.h"

namespace kalvex::core {

struct FlattenedImageAnalysis {
  record::Required<std::string> id;
  std::optional<FlattenedOCRAnalysis> ocr;
  record::Required<std::string> analysis;

  static constexpr std::string_view kTypeName = "FlattenedImageAnalysis";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedImageAnalysis::id, "id"),
        record::field(&FlattenedImageAnalysis::ocr, "ocr"),
        record::field(&FlattenedImageAnalysis::analysis, "analysis"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_IMAGE_ANALYSIS
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_IMAGE_ANALYSIS
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif
