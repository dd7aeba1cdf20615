// Asset event: description changed.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the one description that an asset_description_updated key may carry. The enumerator says
// that the user redescribed the asset, and the table gives it an underscore text form.
enum class TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum {
  anAssetWasRedescribedByTheUser
};

// The single row maps anAssetWasRedescribedByTheUser to "an_asset_was_redescribed_by_the_user".
// Its key, asset_description_updated, shares none of these words except "asset".
inline constexpr record::EnumTable<
    TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum, 1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum::
                 anAssetWasRedescribedByTheUser,
             "an_asset_was_redescribed_by_the_user", "anAssetWasRedescribedByTheUser"},
        }}};
// Chosen by the argument's type alone, so any value of this enum returns this table, and
// argument-dependent lookup in kalvex::core can find it.
constexpr const auto& enumTable(
    TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(
    kTrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnumTable);

}  // namespace kalvex::core
