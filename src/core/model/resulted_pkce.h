// What the provider sends back to the browser's redirect target after a sign-in.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct ResultedPKCE {
  record::Required<std::string> code;
  record::Required<std::string> state;

  static constexpr std::string_view kTypeName = "ResultedPKCE";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&ResultedPKCE::code, "code", "", record::kSecret),
        record::field(&ResultedPKCE::state, "state"),
    };
  }
};

}  // namespace kalvex::core
