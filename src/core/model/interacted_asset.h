// The interactions of the user with one asset.
#pragma once

#include "core/model/core_record.h"
#include "core/model/interacted_asset_interactions.h"

namespace kalvex::core {

// Both members are optional. asset is a plain identifier string, not an embedded asset.
struct InteractedAsset {
  std::optional<std::string> asset;
  // When present, this holds the viewed value and the two flags.
  std::optional<InteractedAssetInteractions> interactions;

  static constexpr std::string_view kTypeName = "InteractedAsset";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&InteractedAsset::asset, "asset"),
        record::field(&InteractedAsset::interactions, "interactions"),
    };
  }
};

}  // namespace kalvex::core
