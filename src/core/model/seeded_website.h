// The body that attaches a new website to an asset ("format" before "mechanism").
#pragma once

#include "core/model/core_record.h"
#include "core/model/mechanism_enum.h"

namespace kalvex::core {

// Body that attaches a website to an asset. The asset id, url and name are required, while the
// format id and mechanism may be left out.
struct SeededWebsite {
  record::Required<std::string> asset;
  record::Required<std::string> url;
  record::Required<std::string> name;
  std::optional<std::string> format;
  std::optional<MechanismEnum> mechanism;

  static constexpr std::string_view kTypeName = "SeededWebsite";
  // The entries keep declaration order, so format comes before mechanism here, the reverse of
  // SeededTag.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededWebsite::asset, "asset"),
        record::field(&SeededWebsite::url, "url"),
        record::field(&SeededWebsite::name, "name"),
        record::field(&SeededWebsite::format, "format"),
        record::field(&SeededWebsite::mechanism, "mechanism"),
    };
  }
};

}  // namespace kalvex::core
