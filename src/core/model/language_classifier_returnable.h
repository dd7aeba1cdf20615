// The language model's answer for one text.
#pragma once

#include "core/model/core_record.h"
#include "core/model/language_classifier_distribution.h"

namespace kalvex::core {

// Pairs the chosen language with the full per-label distribution.
struct LanguageClassifierReturnable {
  // A plain string, not an enumeration, so any text the answer sends is kept as it is.
  record::Required<std::string> language;
  // Required, while each probability inside it is optional.
  record::Required<LanguageClassifierDistribution> distribution;

  static constexpr std::string_view kTypeName = "LanguageClassifierReturnable";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&LanguageClassifierReturnable::language, "language"),
        record::field(&LanguageClassifierReturnable::distribution, "distribution"),
    };
  }
};

}  // namespace kalvex::core
