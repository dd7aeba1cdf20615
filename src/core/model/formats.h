// A list of formats. The list is required on the wire.
#pragma once

#include "core/model/core_record.h"
#include "core/model/format.h"

namespace kalvex::core {

struct Formats {
  record::Required<std::vector<Format>> iterable = std::vector<Format>{};

  static constexpr std::string_view kTypeName = "Formats";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Formats::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
