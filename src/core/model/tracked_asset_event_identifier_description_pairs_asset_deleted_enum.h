// Asset event: deleted.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the one description that an asset_deleted key may carry. The table maps anAssetWasDeleted
// to "an_asset_was_deleted".
enum class TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum { anAssetWasDeleted };

// The table has one row, with the underscore form first and the enumerator's name last.
inline constexpr record::EnumTable<TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum, 1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum::anAssetWasDeleted,
             "an_asset_was_deleted", "anAssetWasDeleted"},
        }}};
// The parameter is unnamed because only its type matters. A call with any value of this enum
// returns this table, and because the overload sits in kalvex::core, argument-dependent lookup can
// find it.
constexpr const auto& enumTable(TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnumTable);

}  // namespace kalvex::core
