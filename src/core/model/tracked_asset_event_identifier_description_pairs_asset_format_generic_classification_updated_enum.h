// Asset event: a format's generic classification changed.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the one description that an asset_format_generic_classification_updated key may carry. Its
// single enumerator states that a generic classification changed on a format within an asset, and
// the table below spells that out in underscore form.
enum class TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum {
  aGenericClassificationWasChangedOnAFormatWithinAnAsset
};

// The single row maps aGenericClassificationWasChangedOnAFormatWithinAnAsset to
// "a_generic_classification_was_changed_on_a_format_within_an_asset". These are the longest names
// in the table, and the second name repeats the enumerator exactly.
inline constexpr record::EnumTable<
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum, 1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum::
                 aGenericClassificationWasChangedOnAFormatWithinAnAsset,
             "a_generic_classification_was_changed_on_a_format_within_an_asset",
             "aGenericClassificationWasChangedOnAFormatWithinAnAsset"},
        }}};
// Chosen by the argument's type alone, so any value of this enum returns this table, and
// argument-dependent lookup in kalvex::core can find it.
constexpr const auto& enumTable(
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(
    kTrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnumTable);

}  // namespace kalvex::core
