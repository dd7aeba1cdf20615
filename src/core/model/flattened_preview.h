// The formats that make up an asset's preview, by identifier.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct FlattenedPreview {
  record::Required<std::string> base;
  std::optional<std::string> overlay;

  static constexpr std::string_view kTypeName = "FlattenedPreview";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedPreview::base, "base"),
        record::field(&FlattenedPreview::overlay, "overlay"),
    };
  }
};

}  // namespace kalvex::core
