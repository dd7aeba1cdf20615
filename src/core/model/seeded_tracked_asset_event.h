// An asset event as a client supplies it, naming the asset by id.
#pragma once

#include "core/model/core_record.h"
#include "core/model/seeded_tracked_asset_event_metadata.h"
#include "core/model/tracked_asset_event_identifier_description_pairs.h"

namespace kalvex::core {

// Carries an asset event as a client supplies it: it names the asset by id instead of embedding
// it, and adds the description pairs and optional metadata. fields() lists each member with the
// key it is read under.
struct SeededTrackedAssetEvent {
  record::Required<std::string> id;
  // Keyed "identifier_description_pair", with "identifierDescriptionPair" as the second name.
  record::Required<TrackedAssetEventIdentifierDescriptionPairs> identifierDescriptionPair;
  std::optional<SeededTrackedAssetEventMetadata> metadata;

  static constexpr std::string_view kTypeName = "SeededTrackedAssetEvent";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededTrackedAssetEvent::id, "id"),
        record::field(&SeededTrackedAssetEvent::identifierDescriptionPair,
                      "identifier_description_pair", "identifierDescriptionPair"),
        record::field(&SeededTrackedAssetEvent::metadata, "metadata"),
    };
  }
};

}  // namespace kalvex::core
