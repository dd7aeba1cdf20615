// A list of interaction records.
#pragma once

#include "core/model/core_record.h"
#include "core/model/interacted_asset.h"

namespace kalvex::core {

// The one member wraps a list of interaction records.
struct InteractedAssets {
  // It starts empty, so a new value already holds its required list.
  record::Required<std::vector<InteractedAsset>> iterable = std::vector<InteractedAsset>{};

  static constexpr std::string_view kTypeName = "InteractedAssets";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&InteractedAssets::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
