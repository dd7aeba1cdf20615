// The body that attaches a new tag to an asset (and optionally a format).
#pragma once

#include "core/model/core_record.h"
#include "core/model/mechanism_enum.h"

namespace kalvex::core {

struct SeededTag {
  record::Required<std::string> text;
  record::Required<std::string> asset;
  std::optional<MechanismEnum> mechanism;
  std::optional<std::string> format;

  static constexpr std::string_view kTypeName = "SeededTag";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededTag::text, "text"),
        record::field(&SeededTag::asset, "asset"),
        record::field(&SeededTag::mechanism, "mechanism"),
        record::field(&SeededTag::format, "format"),
    };
  }
};

}  // namespace kalvex::core
