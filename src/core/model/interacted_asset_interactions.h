// What the user did with an asset; the two flags start false and a read replaces them.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct InteractedAssetInteractions {
  record::Required<std::string> viewed;
  std::optional<bool> touched = false;
  std::optional<bool> scrolled = false;

  static constexpr std::string_view kTypeName = "InteractedAssetInteractions";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&InteractedAssetInteractions::viewed, "viewed"),
        record::field(&InteractedAssetInteractions::touched, "touched"),
        record::field(&InteractedAssetInteractions::scrolled, "scrolled"),
    };
  }
};

}  // namespace kalvex::core
