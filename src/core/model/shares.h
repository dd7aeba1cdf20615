// A list of shares.
#pragma once

#include "core/model/core_record.h"
#include "core/model/share.h"

namespace kalvex::core {

// Wraps a list of Share records under the key "iterable". The list starts empty when a Shares is
// default-constructed.
struct Shares {
  record::Required<std::vector<Share>> iterable = std::vector<Share>{};

  static constexpr std::string_view kTypeName = "Shares";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Shares::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
