// The outcome of classifying code. The two maps read as empty maps when missing, so a record read
// from JSON writes them back.
#pragma once

#include "core/model/classification_generic_enum.h"
#include "core/model/core_record.h"

namespace kalvex::core {

struct CodeAnalysis {
  std::vector<std::string> tokenized;
  std::optional<std::string> language;
  record::Required<ClassificationGenericEnum> type;
  std::optional<record::OrderedMap<record::Number>> prediction;
  std::optional<record::OrderedMap<record::Number>> similarity;
  std::vector<int64_t> top5Colors;
  std::vector<std::string> top5Sorted;
  record::Required<std::string> id;
  record::Required<std::string> analysis;

  static constexpr std::string_view kTypeName = "CodeAnalysis";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&CodeAnalysis::tokenized, "tokenized"),
        record::field(&CodeAnalysis::language, "language"),
        record::field(&CodeAnalysis::type, "type"),
        record::field(&CodeAnalysis::prediction, "prediction"),
        record::field(&CodeAnalysis::similarity, "similarity"),
        record::field(&CodeAnalysis::top5Colors, "top5Colors"),
        record::field(&CodeAnalysis::top5Sorted, "top5Sorted"),
        record::field(&CodeAnalysis::id, "id"),
        record::field(&CodeAnalysis::analysis, "analysis"),
    };
  }
};

}  // namespace kalvex::core
