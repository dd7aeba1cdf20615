// The formats of one asset with that asset in flattened form. The list is default-empty: an empty
// one is not written.
#pragma once

#include "core/model/core_record.h"
#include "core/model/flattened_asset.h"
#include "core/model/format.h"

namespace kalvex::core {

struct AssetFormats {
  std::vector<Format> iterable;
  record::Required<FlattenedAsset> asset;

  static constexpr std::string_view kTypeName = "AssetFormats";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&AssetFormats::iterable, "iterable"),
        record::field(&AssetFormats::asset, "asset"),
    };
  }
};

}  // namespace kalvex::core
