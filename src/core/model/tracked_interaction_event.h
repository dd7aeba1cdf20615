// An interaction of the user with an element.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct TrackedInteractionEvent {
  record::Required<std::string> description;
  std::optional<std::string> element;

  static constexpr std::string_view kTypeName = "TrackedInteractionEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedInteractionEvent::description, "description"),
        record::field(&TrackedInteractionEvent::element, "element"),
    };
  }
};

}  // namespace kalvex::core
