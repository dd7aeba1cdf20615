// The metadata of an asset event (both forms of the event use it).
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_asset_event_creation_metadata.h"
#include "core/model/tracked_asset_event_format_reclassification_metadata.h"

namespace kalvex::core {

struct SeededTrackedAssetEventMetadata {
  std::optional<TrackedAssetEventFormatReclassificationMetadata> reclassification;
  std::optional<TrackedAssetEventCreationMetadata> creation;

  static constexpr std::string_view kTypeName = "SeededTrackedAssetEventMetadata";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededTrackedAssetEventMetadata::reclassification, "reclassification"),
        record::field(&SeededTrackedAssetEventMetadata::creation, "creation"),
    };
  }
};

}  // namespace kalvex::core
