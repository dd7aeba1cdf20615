// A web page posted to the service.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct HtmlWebpage {
  record::Required<std::string> url;
  record::Required<std::string> page;

  static constexpr std::string_view kTypeName = "HtmlWebpage";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&HtmlWebpage::url, "url"),
        record::field(&HtmlWebpage::page, "page"),
    };
  }
};

}  // namespace kalvex::core
