// A session an application opened; "closed" is absent while it is open.
#pragma once

#include "core/model/core_record.h"
#include "core/model/grouped_timestamp.h"

namespace kalvex::core {

struct Session {
  record::Required<std::string> id;
  record::Required<GroupedTimestamp> opened;
  std::optional<GroupedTimestamp> closed;

  static constexpr std::string_view kTypeName = "Session";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Session::id, "id"),
        record::field(&Session::opened, "opened"),
        record::field(&Session::closed, "closed"),
    };
  }
};

}  // namespace kalvex::core
