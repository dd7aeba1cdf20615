// A request to classify an asset under another extension.
#pragma once

#include "core/model/asset.h"
#include "core/model/core_record.h"
#include "core/model/ext.h"

namespace kalvex::core {

struct AssetReclassification {
  record::Required<Ext> ext;
  record::Required<Asset> asset;

  static constexpr std::string_view kTypeName = "AssetReclassification";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&AssetReclassification::ext, "ext"),
        record::field(&AssetReclassification::asset, "asset"),
    };
  }
};

}  // namespace kalvex::core
