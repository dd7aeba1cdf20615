// The hits of an asset search with the counts of exact matches and suggestions.
#pragma once

#include "core/model/core_record.h"
#include "core/model/searched_asset.h"

namespace kalvex::core {

struct SearchedAssets {
  record::Required<std::vector<SearchedAsset>> iterable = std::vector<SearchedAsset>{};
  record::Required<record::Number> suggested;
  record::Required<record::Number> exact;

  static constexpr std::string_view kTypeName = "SearchedAssets";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SearchedAssets::iterable, "iterable"),
        record::field(&SearchedAssets::suggested, "suggested"),
        record::field(&SearchedAssets::exact, "exact"),
    };
  }
};

}  // namespace kalvex::core
