// A text recognition result whose text is stored in two referenced formats.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_OCR_ANALYSIS
#endif

#include "core/model/core_record.h"
#include "core/model/referenced_format.h"

namespace kalvex::core {

struct FlattenedOCRAnalysis {
  record::Required<std::string> id;
  record::Required<ReferencedFormat> raw;
  record::Required<ReferencedFormat> hocr;
  record::Required<std::string> version;
  record::Required<std::string> image;

  static constexpr std::string_view kTypeName = "FlattenedOCRAnalysis";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedOCRAnalysis::id, "id"),
        record::field(&FlattenedOCRAnalysis::raw, "raw"),
        record::field(&FlattenedOCRAnalysis::hocr, "hocr"),
        record::field(&FlattenedOCRAnalysis::version, "version"),
        record::field(&FlattenedOCRAnalysis::image, "image"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_OCR_ANALYSIS
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_OCR_ANALYSIS
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif
