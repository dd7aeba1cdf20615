// A format event as a client supplies it, naming the format by id.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_format_event_identifier_description_pairs.h"

namespace kalvex::core {

struct SeededTrackedFormatEvent {
  record::Required<std::string> id;
  record::Required<TrackedFormatEventIdentifierDescriptionPairs> identifierDescriptionPair;

  static constexpr std::string_view kTypeName = "SeededTrackedFormatEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededTrackedFormatEvent::id, "id"),
        record::field(&SeededTrackedFormatEvent::identifierDescriptionPair,
                      "identifier_description_pair", "identifierDescriptionPair"),
    };
  }
};

}  // namespace kalvex::core
