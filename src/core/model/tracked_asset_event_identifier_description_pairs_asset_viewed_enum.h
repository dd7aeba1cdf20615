// Asset event: viewed.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Its one enumerator means a present field of this type records a view and nothing more.
enum class TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum { anAssetWasViewed };

// The two texts differ only in casing: snake_case first, then the enumerator's own spelling.
inline constexpr record::EnumTable<TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum, 1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetViewedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum::anAssetWasViewed,
             "an_asset_was_viewed", "anAssetWasViewed"},
        }}};
// Returns the same table for every argument; the parameter only chooses the overload.
constexpr const auto& enumTable(TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetViewedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedAssetEventIdentifierDescriptionPairsAssetViewedEnumTable);

}  // namespace kalvex::core
