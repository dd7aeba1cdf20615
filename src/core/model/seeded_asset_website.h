// A website given with a new asset.
#pragma once

#include "core/model/core_record.h"
#include "core/model/mechanism_enum.h"

namespace kalvex::core {

struct SeededAssetWebsite {
  // url and name are both Required, so a website needs both; only mechanism may be left out.
  record::Required<std::string> url;
  record::Required<std::string> name;
  std::optional<MechanismEnum> mechanism;

  static constexpr std::string_view kTypeName = "SeededAssetWebsite";
  static constexpr auto fields() {
    // Every key equals its member name.
    return std::tuple{
        record::field(&SeededAssetWebsite::url, "url"),
        record::field(&SeededAssetWebsite::name, "name"),
        record::field(&SeededAssetWebsite::mechanism, "mechanism"),
    };
  }
};

}  // namespace kalvex::core
