// An interaction of the user, as supplied to create it.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct SeededTrackedInteractionEvent {
  record::Required<std::string> description;
  std::optional<std::string> element;

  static constexpr std::string_view kTypeName = "SeededTrackedInteractionEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededTrackedInteractionEvent::description, "description"),
        record::field(&SeededTrackedInteractionEvent::element, "element"),
    };
  }
};

}  // namespace kalvex::core
