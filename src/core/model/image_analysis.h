// The analysis of an image format, with its text recognition result.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_IMAGE_ANALYSIS
#endif

#include "core/model/core_record.h"
#include "core/model/ocr_analysis.h"

namespace kalvex::core {

struct ImageAnalysis {
  record::Required<std::string> id;
  record::Required<std::string> analysis;
  std::optional<OCRAnalysis> ocr;

  static constexpr std::string_view kTypeName = "ImageAnalysis";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&ImageAnalysis::id, "id"),
        record::field(&ImageAnalysis::analysis, "analysis"),
        record::field(&ImageAnalysis::ocr, "ocr"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_IMAGE_ANALYSIS
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_IMAGE_ANALYSIS
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#include "core/model/format.h"
#endif
