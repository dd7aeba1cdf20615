// Asset event: renamed.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// A single enumerator, so the value only marks that a rename happened.
enum class TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum {
  anAssetWasRenamedByTheUser
};

// The count 1 sizes the entry list; the one entry gives the snake_case text and then the camelCase
// name of the only enumerator.
inline constexpr record::EnumTable<TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum,
                                   1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum::
                 anAssetWasRenamedByTheUser,
             "an_asset_was_renamed_by_the_user", "anAssetWasRenamedByTheUser"},
        }}};
// Looked up by type alone: the argument is never read, so any value, even a default one, returns
// the same table.
constexpr const auto& enumTable(TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnumTable);

}  // namespace kalvex::core
