// The body of the track route and the events it nests. The identifier-description pair sets
// write their keys in a fixed order: the first key written names the analytics event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/api_vocabulary.h"
#include "common/record/record.h"
#include "common/tracked_event_details.h"
#include "connector/model/classification.h"
#include "connector/model/event_name_enumerations.h"

namespace kalvex::connector {

using tracked::TrackedAssetEventCreationMetadata;
using tracked::TrackedAssetEventCreationMetadataClipboard;
using tracked::TrackedAssetEventCreationMetadataFile;
using tracked::TrackedAssetsEventSearchMetadata;
using tracked::TrackedAssetsEventSearchMetadataResults;

// Each macro declares one pair-set record from a member list. registered_types.h feeds the same
// four lists to KALVEX_PAIR_ENUM_TYPES for the event-name enumerations, so a pair set and its
// enumerations come from one shared list.
KALVEX_DECLARE_PAIR_SET(TrackedFormatEventIdentifierDescriptionPairs, KALVEX_FORMAT_EVENT_PAIRS)
KALVEX_DECLARE_PAIR_SET(TrackedAssetEventIdentifierDescriptionPairs, KALVEX_ASSET_EVENT_PAIRS)
KALVEX_DECLARE_PAIR_SET(TrackedSessionEventIdentifierDescriptionPairs, KALVEX_SESSION_EVENT_PAIRS)
KALVEX_DECLARE_PAIR_SET(TrackedAssetsEventIdentifierDescriptionPairs, KALVEX_ASSETS_EVENT_PAIRS)

struct SeededTrackedFormatEvent {
  Required<std::string> id;  // the format's identifier
  // Declared under two spellings, snake_case first and camelCase second. The asset, session and
  // assets events below use the same two spellings for their pair sets.
  Required<TrackedFormatEventIdentifierDescriptionPairs> identifierDescriptionPair;
  static constexpr std::string_view kTypeName = "SeededTrackedFormatEvent";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedFormatEvent::id, "id"),
                      field(&SeededTrackedFormatEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair")};
  }
};

// Both sides are optional, so a reclassification may carry only the old classification, only the
// new one, or neither.
struct TrackedAssetEventFormatReclassificationMetadata {
  std::optional<Classification> previous;
  std::optional<Classification> current;
  static constexpr std::string_view kTypeName = "TrackedAssetEventFormatReclassificationMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetEventFormatReclassificationMetadata::previous, "previous"),
                      field(&TrackedAssetEventFormatReclassificationMetadata::current, "current")};
  }
};

// An asset event's metadata may carry a reclassification, a creation, both or neither. The
// creation type is the shared tracked one brought in by the using-declarations above, while the
// reclassification type is declared in this file.
struct SeededTrackedAssetEventMetadata {
  std::optional<TrackedAssetEventFormatReclassificationMetadata> reclassification;
  std::optional<TrackedAssetEventCreationMetadata> creation;
  static constexpr std::string_view kTypeName = "SeededTrackedAssetEventMetadata";
  static constexpr auto fields() {
    return std::tuple{
        field(&SeededTrackedAssetEventMetadata::reclassification, "reclassification"),
        field(&SeededTrackedAssetEventMetadata::creation, "creation")};
  }
};

// Unlike the assets event below, both the asset identifier and the pair set are required here;
// only the metadata may be left out.
struct SeededTrackedAssetEvent {
  Required<std::string> id;  // the asset's identifier
  Required<TrackedAssetEventIdentifierDescriptionPairs> identifierDescriptionPair;
  std::optional<SeededTrackedAssetEventMetadata> metadata;
  static constexpr std::string_view kTypeName = "SeededTrackedAssetEvent";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedAssetEvent::id, "id"),
                      field(&SeededTrackedAssetEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair"),
                      field(&SeededTrackedAssetEvent::metadata, "metadata")};
  }
};

// Has no pair set, unlike the format, asset, session and assets events. Only the description is
// required, and the element may be absent.
struct SeededTrackedInteractionEvent {
  Required<std::string> description;
  std::optional<std::string> element;
  static constexpr std::string_view kTypeName = "SeededTrackedInteractionEvent";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedInteractionEvent::description, "description"),
                      field(&SeededTrackedInteractionEvent::element, "element")};
  }
};

// `shortcut` is a required list: always written, [] when empty.
struct SeededTrackedKeyboardEvent {
  Required<std::string> description;
  // Starts as an empty vector, so a default-built keyboard event already holds the required list.
  // The entries are plain int64_t values, with no check of their range in this record.
  Required<std::vector<int64_t>> shortcut = std::vector<int64_t>{};
  static constexpr std::string_view kTypeName = "SeededTrackedKeyboardEvent";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedKeyboardEvent::description, "description"),
                      field(&SeededTrackedKeyboardEvent::shortcut, "shortcut")};
  }
};

// Carries only a required pair set. It has no identifier, unlike the format and asset events.
struct SeededTrackedSessionEvent {
  Required<TrackedSessionEventIdentifierDescriptionPairs> identifierDescriptionPair;
  static constexpr std::string_view kTypeName = "SeededTrackedSessionEvent";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedSessionEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair")};
  }
};

// The only optional part is the search metadata, so this metadata record may be written empty.
struct SeededTrackedAssetsEventMetadata {
  std::optional<TrackedAssetsEventSearchMetadata> search;
  static constexpr std::string_view kTypeName = "SeededTrackedAssetsEventMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedAssetsEventMetadata::search, "search")};
  }
};

// Its pair set is optional here; the analytics counterpart requires it.
struct SeededTrackedAssetsEvent {
  // With both members optional, an assets event may be sent empty, as {}.
  std::optional<TrackedAssetsEventIdentifierDescriptionPairs> identifierDescriptionPair;
  std::optional<SeededTrackedAssetsEventMetadata> metadata;
  static constexpr std::string_view kTypeName = "SeededTrackedAssetsEvent";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTrackedAssetsEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair"),
                      field(&SeededTrackedAssetsEvent::metadata, "metadata")};
  }
};

// The body of the track route; {} (and the JSON text null) is a report without events.
struct SeededConnectorTracking {
  // Each event kind is its own optional member, so a single report may carry any mix of them, for
  // example a keyboard event together with a session event.
  std::optional<SeededTrackedFormatEvent> format;
  std::optional<SeededTrackedAssetEvent> asset;
  std::optional<SeededTrackedInteractionEvent> interaction;
  std::optional<SeededTrackedKeyboardEvent> keyboard;
  std::optional<SeededTrackedSessionEvent> session;
  std::optional<SeededTrackedAssetsEvent> assets;
  static constexpr std::string_view kTypeName = "SeededConnectorTracking";
  static constexpr auto fields() {
    return std::tuple{field(&SeededConnectorTracking::format, "format"),
                      field(&SeededConnectorTracking::asset, "asset"),
                      field(&SeededConnectorTracking::interaction, "interaction"),
                      field(&SeededConnectorTracking::keyboard, "keyboard"),
                      field(&SeededConnectorTracking::session, "session"),
                      field(&SeededConnectorTracking::assets, "assets")};
  }
};

}  // namespace kalvex::connector
