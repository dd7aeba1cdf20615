// Asset event: a preview format was copied.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the one description that an asset_format_copied key may carry. Unlike the key, its
// enumerator speaks of a preview format being copied.
enum class TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum {
  anAssetPreviewFormatWasCopied
};

// The single row maps anAssetPreviewFormatWasCopied to "an_asset_preview_format_was_copied". The
// word "preview" appears here but not in the key asset_format_copied.
inline constexpr record::EnumTable<TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum,
                                   1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum::
                 anAssetPreviewFormatWasCopied,
             "an_asset_preview_format_was_copied", "anAssetPreviewFormatWasCopied"},
        }}};
// Chosen by the argument's type alone, so any value of this enum returns this table, and
// argument-dependent lookup in kalvex::core can find it.
constexpr const auto& enumTable(TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnumTable);

}  // namespace kalvex::core
