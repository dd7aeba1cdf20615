// A list of websites.
#pragma once

#include "core/model/core_record.h"
#include "core/model/website.h"

namespace kalvex::core {

struct Websites {
  // Required but defaulted to an empty vector, so a new Websites already holds a list; Users
  // declares its list as a plain vector instead.
  record::Required<std::vector<Website>> iterable = std::vector<Website>{};

  static constexpr std::string_view kTypeName = "Websites";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Websites::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core
