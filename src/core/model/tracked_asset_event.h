// An asset event with a summary of its asset.
#pragma once

#include "core/model/core_record.h"
#include "core/model/seeded_tracked_asset_event_metadata.h"
#include "core/model/tracked_asset.h"
#include "core/model/tracked_asset_event_identifier_description_pairs.h"

namespace kalvex::core {

// An asset event that embeds a full TrackedAsset summary, where SeededTrackedAssetEvent only names
// the asset by id. The description pairs and optional metadata use the same types as that seeded
// form.
struct TrackedAssetEvent {
  record::Required<TrackedAsset> asset;
  // Keyed "identifier_description_pair", with "identifierDescriptionPair" as the second name, the
  // same as in the seeded form.
  record::Required<TrackedAssetEventIdentifierDescriptionPairs> identifierDescriptionPair;
  std::optional<SeededTrackedAssetEventMetadata> metadata;

  static constexpr std::string_view kTypeName = "TrackedAssetEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedAssetEvent::asset, "asset"),
        record::field(&TrackedAssetEvent::identifierDescriptionPair, "identifier_description_pair",
                      "identifierDescriptionPair"),
        record::field(&TrackedAssetEvent::metadata, "metadata"),
    };
  }
};

}  // namespace kalvex::core
