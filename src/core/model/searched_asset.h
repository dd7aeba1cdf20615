// One hit of an asset search.
#pragma once

#include "core/model/asset.h"
#include "core/model/core_record.h"
#include "core/model/searched_match_enum.h"

namespace kalvex::core {

// Each hit embeds a whole Asset rather than an identifier, together with how and how well it
// matched.
struct SearchedAsset {
  record::Required<Asset> asset;
  record::Required<bool> exact;
  // score is a record::Number, while match holds exactly one SearchedMatchEnum member, such as
  // TITLE or FUZZY.
  record::Required<record::Number> score;
  record::Required<SearchedMatchEnum> match;

  static constexpr std::string_view kTypeName = "SearchedAsset";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SearchedAsset::asset, "asset"),
        record::field(&SearchedAsset::exact, "exact"),
        record::field(&SearchedAsset::score, "score"),
        record::field(&SearchedAsset::match, "match"),
    };
  }
};

}  // namespace kalvex::core
