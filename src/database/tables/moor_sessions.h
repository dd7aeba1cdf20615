// moor_sessions: one row per application session.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "common/date_time.h"
#include "database/column.h"

namespace kalvex::database {

// Each session row carries an id and an opening time. columns() lists them as id, opened, closed,
// and that tuple order is the column order the integrity check walks.
struct MoorSession {
  std::string id;
  DateTime opened;
  // Optional, so a session row may be written with no close time, while opened always holds a
  // value.
  std::optional<DateTime> closed;

  static constexpr std::string_view kRowName = "MoorSession";
  static constexpr std::string_view kTableName = "moor_sessions";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorSession::id, "id"), column(&MoorSession::opened, "opened"),
                                     column(&MoorSession::closed, "closed")};
    return c;
  }
};

}  // namespace kalvex::database
