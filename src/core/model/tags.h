// A list of tags.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tag.h"

namespace kalvex::core {

// Wraps a list of Tag records under the key "iterable", empty by default, in the same shape as
// Shares.
struct Tags {
  record::Required<std::vector<Tag>> iterable = std::vector<Tag>{};

  static constexpr std::string_view kTypeName = "Tags";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Tags::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
