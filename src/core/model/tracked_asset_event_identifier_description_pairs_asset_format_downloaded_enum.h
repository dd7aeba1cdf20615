// Asset event: a format was downloaded.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the one description that an asset_format_downloaded key may carry. The table gives its
// single enumerator an underscore text form.
enum class TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum {
  anAssetFormatWasDownloaded
};

// The single row maps anAssetFormatWasDownloaded to "an_asset_format_was_downloaded", with the
// enumerator's name repeated as the last column.
inline constexpr record::EnumTable<
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum, 1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum::
                 anAssetFormatWasDownloaded,
             "an_asset_format_was_downloaded", "anAssetFormatWasDownloaded"},
        }}};
// Chosen by the argument's type alone, so any value of this enum returns this table, and
// argument-dependent lookup in kalvex::core can find it.
constexpr const auto& enumTable(
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnumTable);

}  // namespace kalvex::core
