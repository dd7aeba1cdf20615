// The result of text recognition on one image.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct OCRReturnable {
  record::Required<std::string> text;
  record::Required<std::string> hocrText;
  // meanConfidence is an int64_t, so this record holds the confidence only as a whole number.
  record::Required<int64_t> meanConfidence;

  static constexpr std::string_view kTypeName = "OCRReturnable";
  static constexpr auto fields() {
    // hocr_text and mean_confidence are snake_case keys, each followed by the camelCase member
    // name.
    return std::tuple{
        record::field(&OCRReturnable::text, "text"),
        record::field(&OCRReturnable::hocrText, "hocr_text", "hocrText"),
        record::field(&OCRReturnable::meanConfidence, "mean_confidence", "meanConfidence"),
    };
  }
};

}  // namespace kalvex::core
