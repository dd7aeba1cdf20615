// The events that a track call carries: on one asset, on one format, a user interaction, a
// keyboard shortcut, a session change and a search over the assets, with the summaries of the
// asset and format concerned and the identifier-description pair sets that name what happened.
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
#include "analytics/model/enumerations.h"
#include "analytics/model/event_name_enumerations.h"
#include "analytics/model/value_records.h"

namespace kalvex::analytics {

using tracked::TrackedAssetEventCreationMetadata;
using tracked::TrackedAssetEventCreationMetadataClipboard;
using tracked::TrackedAssetEventCreationMetadataFile;
using tracked::TrackedAssetsEventSearchMetadata;
using tracked::TrackedAssetsEventSearchMetadataResults;

// Each pair set comes from the same pair-list macro that declares the one-member event name
// enumerations, so a set's keys and those enumerations stay in step.
KALVEX_DECLARE_PAIR_SET(TrackedAssetEventIdentifierDescriptionPairs, KALVEX_ASSET_EVENT_PAIRS)
KALVEX_DECLARE_PAIR_SET(TrackedFormatEventIdentifierDescriptionPairs, KALVEX_FORMAT_EVENT_PAIRS)
KALVEX_DECLARE_PAIR_SET(TrackedSessionEventIdentifierDescriptionPairs, KALVEX_SESSION_EVENT_PAIRS)
KALVEX_DECLARE_PAIR_SET(TrackedAssetsEventIdentifierDescriptionPairs, KALVEX_ASSETS_EVENT_PAIRS)

// A summary of one format.
struct TrackedFormat {
  Required<std::string> id;
  Required<Classification> classification;
  Required<Role> role;
  Required<Ext> ext;
  // The owning asset is named by identifier rather than nested. This keeps TrackedAsset, which
  // itself holds a list of TrackedFormat, from containing itself.
  Required<std::string> asset;  // the owning asset's identifier
  Required<bool> fragment;      // whether the format holds a fragment
  Required<bool> file;          // whether the format holds a file
  static constexpr std::string_view kTypeName = "TrackedFormat";
  // Binds each member to its wire key; here every key equals the member name.
  static constexpr auto fields() {
    return std::tuple{field(&TrackedFormat::id, "id"),
                      field(&TrackedFormat::classification, "classification"),
                      field(&TrackedFormat::role, "role"),
                      field(&TrackedFormat::ext, "ext"),
                      field(&TrackedFormat::asset, "asset"),
                      field(&TrackedFormat::fragment, "fragment"),
                      field(&TrackedFormat::file, "file")};
  }
};

// A summary of one saved asset; "formats" is always written.
struct TrackedAsset {
  Required<std::string> id;
  Required<std::string> name;
  // With the empty default, an asset built without formats still writes "formats": [].
  Required<std::vector<TrackedFormat>> formats = std::vector<TrackedFormat>{};
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  static constexpr std::string_view kTypeName = "TrackedAsset";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAsset::id, "id"), field(&TrackedAsset::name, "name"),
                      field(&TrackedAsset::formats, "formats"),
                      field(&TrackedAsset::created, "created"),
                      field(&TrackedAsset::updated, "updated")};
  }
};

// Records a format's classification change as previous and current values of the Classification
// type that TrackedFormat holds.
struct TrackedAssetEventFormatReclassificationMetadata {
  // Both sides are optional, so a reclassification can name only the previous classification, only
  // the current one, or neither.
  std::optional<Classification> previous;
  std::optional<Classification> current;
  static constexpr std::string_view kTypeName = "TrackedAssetEventFormatReclassificationMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetEventFormatReclassificationMetadata::previous, "previous"),
                      field(&TrackedAssetEventFormatReclassificationMetadata::current, "current")};
  }
};

struct TrackedAssetEventMetadata {
  // Neither kind of metadata is required, and nothing here stops both from being set at once.
  std::optional<TrackedAssetEventFormatReclassificationMetadata> reclassification;
  std::optional<TrackedAssetEventCreationMetadata> creation;
  static constexpr std::string_view kTypeName = "TrackedAssetEventMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetEventMetadata::reclassification, "reclassification"),
                      field(&TrackedAssetEventMetadata::creation, "creation")};
  }
};

// Ties one saved asset to the pair set naming what happened to it, with optional detail on
// reclassification or creation.
struct TrackedAssetEvent {
  Required<TrackedAsset> asset;
  // The member is identifierDescriptionPair, but the record travels under
  // "identifier_description_pair", the first name given to field(). The other events below do the
  // same.
  Required<TrackedAssetEventIdentifierDescriptionPairs> identifierDescriptionPair;
  // Metadata may be absent entirely; when it is present, its own members are optional too.
  std::optional<TrackedAssetEventMetadata> metadata;
  static constexpr std::string_view kTypeName = "TrackedAssetEvent";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetEvent::asset, "asset"),
                      field(&TrackedAssetEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair"),
                      field(&TrackedAssetEvent::metadata, "metadata")};
  }
};

// Its format travels under " format", with a leading blank; the plain "format" is not read.
struct TrackedFormatEvent {
  Required<TrackedFormat> format;
  Required<TrackedFormatEventIdentifierDescriptionPairs> identifierDescriptionPair;
  static constexpr std::string_view kTypeName = "TrackedFormatEvent";
  static constexpr auto fields() {
    // Trimming the blank would change the key this record reads and writes, so records carrying "
    // format" would no longer match.
    return std::tuple{field(&TrackedFormatEvent::format, " format", "format"),
                      field(&TrackedFormatEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair")};
  }
};

struct TrackedInteractionEvent {
  Required<std::string> description;
  // Element is optional, so an interaction can be recorded by its description alone.
  std::optional<std::string> element;
  static constexpr std::string_view kTypeName = "TrackedInteractionEvent";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedInteractionEvent::description, "description"),
                      field(&TrackedInteractionEvent::element, "element")};
  }
};

// "shortcut" (key codes) is always written.
struct TrackedKeyboardEvent {
  Required<std::string> description;
  // Key codes are 64-bit; with the empty default, a keyboard event built without keys still writes
  // "shortcut": [].
  Required<std::vector<int64_t>> shortcut = std::vector<int64_t>{};
  static constexpr std::string_view kTypeName = "TrackedKeyboardEvent";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedKeyboardEvent::description, "description"),
                      field(&TrackedKeyboardEvent::shortcut, "shortcut")};
  }
};

struct TrackedSessionEvent {
  // A session event carries nothing but its identifier-description pair set.
  Required<TrackedSessionEventIdentifierDescriptionPairs> identifierDescriptionPair;
  static constexpr std::string_view kTypeName = "TrackedSessionEvent";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedSessionEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair")};
  }
};

struct TrackedAssetsEventMetadata {
  // Search is the only kind of metadata an assets event can carry.
  std::optional<TrackedAssetsEventSearchMetadata> search;
  static constexpr std::string_view kTypeName = "TrackedAssetsEventMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetsEventMetadata::search, "search")};
  }
};

// Unlike the connector's assets event, the pair set is required here.
struct TrackedAssetsEvent {
  Required<TrackedAssetsEventIdentifierDescriptionPairs> identifierDescriptionPair;
  // Metadata stays optional even though the pair set is required.
  std::optional<TrackedAssetsEventMetadata> metadata;
  static constexpr std::string_view kTypeName = "TrackedAssetsEvent";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetsEvent::identifierDescriptionPair,
                            "identifier_description_pair", "identifierDescriptionPair"),
                      field(&TrackedAssetsEvent::metadata, "metadata")};
  }
};

}  // namespace kalvex::analytics
