// The body with which the UltraEdit connector registers a new asset.
#pragma once

#include "core/model/core_record.h"
#include "core/model/ext.h"
#include "core/model/seeded_format.h"

namespace kalvex::core {

// Only format is Required, and it is the same SeededFormat that SeededAsset carries. Unlike
// SeededAsset, there is no Application, and name, ext and description sit directly on the record
// rather than in metadata.
struct SeededDidozErudeAsset {
  std::optional<std::string> name;
  std::optional<Ext> ext;
  record::Required<SeededFormat> format;
  std::optional<std::string> description;

  static constexpr std::string_view kTypeName = "SeededDidozErudeAsset";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededDidozErudeAsset::name, "name"),
        record::field(&SeededDidozErudeAsset::ext, "ext"),
        record::field(&SeededDidozErudeAsset::format, "format"),
        record::field(&SeededDidozErudeAsset::description, "description"),
    };
  }
};

}  // namespace kalvex::core
