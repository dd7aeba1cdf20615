// The summary of an asset that a tracked event carries.
#pragma once

#include "core/model/core_record.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/tracked_format.h"

namespace kalvex::core {

// Summarises an asset inside tracked events: its id, its name, its formats as TrackedFormat
// records, and its created and updated stamps, all of them required.
struct TrackedAsset {
  record::Required<std::string> id;
  record::Required<std::string> name;
  // Defaults to an empty vector, so an asset with no formats still carries an empty list.
  record::Required<std::vector<TrackedFormat>> formats = std::vector<TrackedFormat>{};
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;

  static constexpr std::string_view kTypeName = "TrackedAsset";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedAsset::id, "id"),
        record::field(&TrackedAsset::name, "name"),
        record::field(&TrackedAsset::formats, "formats"),
        record::field(&TrackedAsset::created, "created"),
        record::field(&TrackedAsset::updated, "updated"),
    };
  }
};

}  // namespace kalvex::core
