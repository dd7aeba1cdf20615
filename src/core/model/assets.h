// A list of assets. Unlike AssetFormats, the list is required on the wire.
#pragma once

#include "core/model/asset.h"
#include "core/model/core_record.h"

namespace kalvex::core {

struct Assets {
  record::Required<std::vector<Asset>> iterable = std::vector<Asset>{};

  static constexpr std::string_view kTypeName = "Assets";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Assets::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
