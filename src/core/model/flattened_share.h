// A share of an asset, with the asset and the sharing user as identifiers.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct FlattenedShare {
  record::Required<std::string> id;
  record::Required<std::string> asset;
  record::Required<std::string> user;
  record::Required<std::string> link;

  static constexpr std::string_view kTypeName = "FlattenedShare";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedShare::id, "id"),
        record::field(&FlattenedShare::asset, "asset"),
        record::field(&FlattenedShare::user, "user"),
        record::field(&FlattenedShare::link, "link"),
    };
  }
};

}  // namespace kalvex::core
