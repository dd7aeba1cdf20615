// A new asset: the creating application, its first format and optional metadata.
#pragma once

#include "core/model/application.h"
#include "core/model/core_record.h"
#include "core/model/seeded_asset_metadata.h"
#include "core/model/seeded_format.h"

namespace kalvex::core {

struct SeededAsset {
  std::optional<SeededAssetMetadata> metadata;
  record::Required<Application> application;
  record::Required<SeededFormat> format;

  static constexpr std::string_view kTypeName = "SeededAsset";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededAsset::metadata, "metadata"),
        record::field(&SeededAsset::application, "application"),
        record::field(&SeededAsset::format, "format"),
    };
  }
};

}  // namespace kalvex::core
