// A keyboard shortcut the user used, as supplied to create it.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct SeededTrackedKeyboardEvent {
  record::Required<std::string> description;
  record::Required<std::vector<int64_t>> shortcut = std::vector<int64_t>{};

  static constexpr std::string_view kTypeName = "SeededTrackedKeyboardEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededTrackedKeyboardEvent::description, "description"),
        record::field(&SeededTrackedKeyboardEvent::shortcut, "shortcut"),
    };
  }
};

}  // namespace kalvex::core
