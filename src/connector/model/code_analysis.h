// The result of classifying a format's content as code or text and by language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/record/record.h"
#include "connector/model/enumerations.h"

namespace kalvex::connector {

using record::field;
using record::Required;
using record::operator==;

// Connector maps are never absent: a new record starts with empty maps, and both are written
// also when empty.
using NumberMap = std::optional<record::OrderedMap<record::Number>>;

struct CodeAnalysis {
  std::vector<std::string> tokenized;
  std::optional<std::string> language;
  Required<ClassificationGenericEnum> type;
  NumberMap prediction = record::OrderedMap<record::Number>{};  // language label to probability
  NumberMap similarity = record::OrderedMap<record::Number>{};
  std::vector<int64_t> top5Colors;
  std::vector<std::string> top5Sorted;
  Required<std::string> id;
  Required<std::string> analysis;
  static constexpr std::string_view kTypeName = "CodeAnalysis";
  static constexpr auto fields() {
    return std::tuple{field(&CodeAnalysis::tokenized, "tokenized"),
                      field(&CodeAnalysis::language, "language"),
                      field(&CodeAnalysis::type, "type"),
                      field(&CodeAnalysis::prediction, "prediction"),
                      field(&CodeAnalysis::similarity, "similarity"),
                      field(&CodeAnalysis::top5Colors, "top5Colors"),
                      field(&CodeAnalysis::top5Sorted, "top5Sorted"),
                      field(&CodeAnalysis::id, "id"),
                      field(&CodeAnalysis::analysis, "analysis")};
  }
};

}  // namespace kalvex::connector
