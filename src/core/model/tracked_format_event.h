// A format event with a summary of its format. The wire key " format" has a leading blank.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_format.h"
#include "core/model/tracked_format_event_identifier_description_pairs.h"

namespace kalvex::core {

struct TrackedFormatEvent {
  record::Required<TrackedFormat> format;
  record::Required<TrackedFormatEventIdentifierDescriptionPairs> identifierDescriptionPair;

  static constexpr std::string_view kTypeName = "TrackedFormatEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedFormatEvent::format, " format", "format"),
        record::field(&TrackedFormatEvent::identifierDescriptionPair, "identifier_description_pair",
                      "identifierDescriptionPair"),
    };
  }
};

}  // namespace kalvex::core
