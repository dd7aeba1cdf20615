// The input of a recommendation: assets with the user's interactions.
#pragma once

#include "core/model/assets.h"
#include "core/model/core_record.h"
#include "core/model/interacted_assets.h"

namespace kalvex::core {

struct SeededAssetsRecommendation {
  record::Required<Assets> assets;
  record::Required<InteractedAssets> interactions;

  static constexpr std::string_view kTypeName = "SeededAssetsRecommendation";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededAssetsRecommendation::assets, "assets"),
        record::field(&SeededAssetsRecommendation::interactions, "interactions"),
    };
  }
};

}  // namespace kalvex::core
