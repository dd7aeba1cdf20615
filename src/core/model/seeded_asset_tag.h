// A tag given with a new asset.
#pragma once

#include "core/model/core_record.h"
#include "core/model/mechanism_enum.h"

namespace kalvex::core {

struct SeededAssetTag {
  // text is the only Required member; a tag with no mechanism leaves it unset rather than taking
  // any default member.
  record::Required<std::string> text;
  std::optional<MechanismEnum> mechanism;

  static constexpr std::string_view kTypeName = "SeededAssetTag";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededAssetTag::text, "text"),
        record::field(&SeededAssetTag::mechanism, "mechanism"),
    };
  }
};

}  // namespace kalvex::core
