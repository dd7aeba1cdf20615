// A text recognition result held as two formats: plain text and hOCR.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_OCR_ANALYSIS
#endif

#include "core/model/core_record.h"

namespace kalvex::core {

struct Format;

struct OCRAnalysis {
  record::Required<std::string> id;
  record::Required<record::Box<Format>> raw;
  record::Required<record::Box<Format>> hocr;
  record::Required<std::string> version;
  record::Required<std::string> image;

  static constexpr std::string_view kTypeName = "OCRAnalysis";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&OCRAnalysis::id, "id"),
        record::field(&OCRAnalysis::raw, "raw"),
        record::field(&OCRAnalysis::hocr, "hocr"),
        record::field(&OCRAnalysis::version, "version"),
        record::field(&OCRAnalysis::image, "image"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_OCR_ANALYSIS
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_OCR_ANALYSIS
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#include "core/model/format.h"
#endif
