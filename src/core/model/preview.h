// Which formats show an asset: a base and an optional overlay.
#pragma once

#include "core/model/core_record.h"
#include "core/model/referenced_format.h"

namespace kalvex::core {

struct Preview {
  record::Required<ReferencedFormat> base;
  std::optional<ReferencedFormat> overlay;

  static constexpr std::string_view kTypeName = "Preview";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Preview::base, "base"),
        record::field(&Preview::overlay, "overlay"),
    };
  }
};

}  // namespace kalvex::core
