// moor_shares: one row per shared asset link.
#pragma once

#include <string>
#include <tuple>

#include "database/column.h"

namespace kalvex::database {

// Ties an asset, a user and a link together, all held as plain strings with no column options.
struct MoorShare {
  std::string id;
  std::string asset;
  std::string user;
  std::string link;

  static constexpr std::string_view kRowName = "MoorShare";
  static constexpr std::string_view kTableName = "moor_shares";
  // The tuple is built once, on the first call, and every later call returns the same object. Its
  // order (id, asset, user, link) is the column order.
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorShare::id, "id"), column(&MoorShare::asset, "asset"),
                                     column(&MoorShare::user, "user"), column(&MoorShare::link, "link")};
    return c;
  }
};

}  // namespace kalvex::database
