// Asset event: created.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the one description that an asset_created key may carry. The table maps anAssetWasCreated
// to "an_asset_was_created".
enum class TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum { anAssetWasCreated };

// The table has one row, with the underscore form first and the enumerator's name last.
inline constexpr record::EnumTable<TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum, 1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum::anAssetWasCreated,
             "an_asset_was_created", "anAssetWasCreated"},
        }}};
// The parameter is unnamed because only its type matters. A call with any value of this enum
// returns this table, and because the overload sits in kalvex::core, argument-dependent lookup can
// find it.
constexpr const auto& enumTable(TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnumTable);

}  // namespace kalvex::core
