// A keyboard shortcut the user used.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct TrackedKeyboardEvent {
  record::Required<std::string> description;
  // Defaults to an empty vector, so a default-made event holds an empty shortcut list, never none;
  // description gets no such default.
  record::Required<std::vector<int64_t>> shortcut = std::vector<int64_t>{};

  static constexpr std::string_view kTypeName = "TrackedKeyboardEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedKeyboardEvent::description, "description"),
        record::field(&TrackedKeyboardEvent::shortcut, "shortcut"),
    };
  }
};

}  // namespace kalvex::core
