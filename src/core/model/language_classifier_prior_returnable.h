// The language answer re-ranked against a prior and the context: up to five labels with a colour
// code each.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct LanguageClassifierPriorReturnable {
  record::Required<std::vector<std::string>> top5SortedDesc;
  record::Required<std::vector<int64_t>> top5Colours;

  static constexpr std::string_view kTypeName = "LanguageClassifierPriorReturnable";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&LanguageClassifierPriorReturnable::top5SortedDesc, "top5SortedDesc"),
        record::field(&LanguageClassifierPriorReturnable::top5Colours, "top5Colours"),
    };
  }
};

}  // namespace kalvex::core
