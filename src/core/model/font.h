// The font settings.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

// Holds only an integer size, written on the wire as "size".
struct Font {
  record::Required<int64_t> size;

  static constexpr std::string_view kTypeName = "Font";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Font::size, "size"),
    };
  }
};

}  // namespace kalvex::core
