// The code-or-text model's answer for one text.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct IsCodeReturnable {
  // Unlike the other fields, this one is registered under two names, "is_code" and "isCode".
  record::Required<bool> isCode;
  // A record::Number, not a fixed floating-point type.
  record::Required<record::Number> probability;

  static constexpr std::string_view kTypeName = "IsCodeReturnable";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&IsCodeReturnable::isCode, "is_code", "isCode"),
        record::field(&IsCodeReturnable::probability, "probability"),
    };
  }
};

}  // namespace kalvex::core
