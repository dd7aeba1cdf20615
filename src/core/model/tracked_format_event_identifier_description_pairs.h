// What happened to a format: each present key holds its one description.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_copied_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_created_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_deleted_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_downloaded_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_generic_classification_updated_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_partially_copied_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_specific_classification_updated_enum.h"

namespace kalvex::core {

// Seven optional slots, one per kind of format event. Each slot's enum has a single enumerator, so
// a set slot states that its event happened and can hold nothing else, while an empty slot leaves
// that event undescribed.
struct TrackedFormatEventIdentifierDescriptionPairs {
  // Each slot is std::optional rather than Required, so any of them may be left empty.
  std::optional<TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum> formatCreated;
  std::optional<TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum> formatCopied;
  // Partial copy has its own slot, apart from formatCopied, whose enum speaks of an entire copy.
  std::optional<TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum>
      formatPartiallyCopied;
  std::optional<TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum> formatDownloaded;
  std::optional<TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum> formatDeleted;
  std::optional<TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum>
      formatGenericClassificationUpdated;
  std::optional<TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum>
      formatSpecificClassificationUpdated;

  static constexpr std::string_view kTypeName = "TrackedFormatEventIdentifierDescriptionPairs";
  static constexpr auto fields() {
    // Each entry gives the snake_case key, the camelCase member name and
    // record::kStrictEnumString, in the same order as the members. A new slot needs three things:
    // its enum header included above, a matching optional member, and an entry here with the same
    // flag.
    return std::tuple{
        record::field(&TrackedFormatEventIdentifierDescriptionPairs::formatCreated,
                      "format_created", "formatCreated", record::kStrictEnumString),
        record::field(&TrackedFormatEventIdentifierDescriptionPairs::formatCopied, "format_copied",
                      "formatCopied", record::kStrictEnumString),
        record::field(&TrackedFormatEventIdentifierDescriptionPairs::formatPartiallyCopied,
                      "format_partially_copied", "formatPartiallyCopied",
                      record::kStrictEnumString),
        record::field(&TrackedFormatEventIdentifierDescriptionPairs::formatDownloaded,
                      "format_downloaded", "formatDownloaded", record::kStrictEnumString),
        record::field(&TrackedFormatEventIdentifierDescriptionPairs::formatDeleted,
                      "format_deleted", "formatDeleted", record::kStrictEnumString),
        record::field(
            &TrackedFormatEventIdentifierDescriptionPairs::formatGenericClassificationUpdated,
            "format_generic_classification_updated", "formatGenericClassificationUpdated",
            record::kStrictEnumString),
        record::field(
            &TrackedFormatEventIdentifierDescriptionPairs::formatSpecificClassificationUpdated,
            "format_specific_classification_updated", "formatSpecificClassificationUpdated",
            record::kStrictEnumString),
    };
  }
};

}  // namespace kalvex::core
