// What happened to an asset: each present key holds its one description.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_created_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_deleted_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_description_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_copied_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_downloaded_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_generic_classification_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_specific_classification_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_name_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_viewed_enum.h"

namespace kalvex::core {

// Says what happened to an asset through nine optional keys, one per kind of event. Each key holds
// a single-valued enum whose one enumerator is the description. SeededTrackedAssetEvent and
// TrackedAssetEvent both require this record. fields() gives every key a snake_case name, a
// camelCase second name and the kStrictEnumString flag.
struct TrackedAssetEventIdentifierDescriptionPairs {
  // For example, the asset_created key holds "an_asset_was_created", which is the only row of its
  // enum's table.
  std::optional<TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum> assetCreated;
  // Every member has its own enum type, so a value can only be stored under the key that matches
  // it.
  std::optional<TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum> assetViewed;
  // The copy and download keys concern a format, but they hold only the description; this record
  // does not say which format.
  std::optional<TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum> assetFormatCopied;
  std::optional<TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum>
      assetFormatDownloaded;
  // Because the enum has just one enumerator, the key's presence is the whole signal and the value
  // offers no further choice.
  std::optional<TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum> assetDeleted;
  // The description and name keys record only that an edit happened; this record keeps neither the
  // old text nor the new.
  std::optional<TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum>
      assetDescriptionUpdated;
  std::optional<TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum> assetNameUpdated;
  // The generic and specific classification changes have separate keys. The before and after
  // classifications have a slot of their own in SeededTrackedAssetEventMetadata's reclassification
  // field.
  std::optional<
      TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum>
      assetFormatGenericClassificationUpdated;
  std::optional<
      TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum>
      assetFormatSpecificClassificationUpdated;

  static constexpr std::string_view kTypeName = "TrackedAssetEventIdentifierDescriptionPairs";
  // The entries follow member order. Since every member is optional, nothing in this type stops
  // all nine keys from being empty, or several from being set at once.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedAssetEventIdentifierDescriptionPairs::assetCreated, "asset_created",
                      "assetCreated", record::kStrictEnumString),
        record::field(&TrackedAssetEventIdentifierDescriptionPairs::assetViewed, "asset_viewed",
                      "assetViewed", record::kStrictEnumString),
        record::field(&TrackedAssetEventIdentifierDescriptionPairs::assetFormatCopied,
                      "asset_format_copied", "assetFormatCopied", record::kStrictEnumString),
        record::field(&TrackedAssetEventIdentifierDescriptionPairs::assetFormatDownloaded,
                      "asset_format_downloaded", "assetFormatDownloaded",
                      record::kStrictEnumString),
        record::field(&TrackedAssetEventIdentifierDescriptionPairs::assetDeleted, "asset_deleted",
                      "assetDeleted", record::kStrictEnumString),
        record::field(&TrackedAssetEventIdentifierDescriptionPairs::assetDescriptionUpdated,
                      "asset_description_updated", "assetDescriptionUpdated",
                      record::kStrictEnumString),
        record::field(&TrackedAssetEventIdentifierDescriptionPairs::assetNameUpdated,
                      "asset_name_updated", "assetNameUpdated", record::kStrictEnumString),
        record::field(
            &TrackedAssetEventIdentifierDescriptionPairs::assetFormatGenericClassificationUpdated,
            "asset_format_generic_classification_updated",
            "assetFormatGenericClassificationUpdated", record::kStrictEnumString),
        record::field(
            &TrackedAssetEventIdentifierDescriptionPairs::assetFormatSpecificClassificationUpdated,
            "asset_format_specific_classification_updated",
            "assetFormatSpecificClassificationUpdated", record::kStrictEnumString),
    };
  }
};

}  // namespace kalvex::core
