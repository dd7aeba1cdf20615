// The display settings of a user.
#pragma once

#include "core/model/core_record.h"
#include "core/model/font.h"
#include "core/model/theme.h"

namespace kalvex::core {

// Both fields are required, and fields() pairs each member with a wire name equal to its own, in
// declaration order.
struct Aesthetics {
  record::Required<Theme> theme;
  record::Required<Font> font;

  static constexpr std::string_view kTypeName = "Aesthetics";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Aesthetics::theme, "theme"),
        record::field(&Aesthetics::font, "font"),
    };
  }
};

}  // namespace kalvex::core
