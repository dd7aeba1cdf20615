// Format event: downloaded.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// A single enumerator marking a download; there is no value to choose between.
enum class TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum {
  ifAFormatWasDownloaded
};

// The 1 is the entry count; the one entry gives the enumerator with its snake_case text and then
// its camelCase text.
inline constexpr record::EnumTable<TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum,
                                   1>
    kTrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnumTable{
        "TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum",
        {{
            {TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum::
                 ifAFormatWasDownloaded,
             "if_a_format_was_downloaded", "ifAFormatWasDownloaded"},
        }}};
// Any value of the type returns this same table.
constexpr const auto& enumTable(TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum) {
  return kTrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnumTable);

}  // namespace kalvex::core
