// The colour theme.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

// Holds the colour theme as one required flag, dark, which is keyed "dark".
struct Theme {
  record::Required<bool> dark;

  static constexpr std::string_view kTypeName = "Theme";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Theme::dark, "dark"),
    };
  }
};

}  // namespace kalvex::core
