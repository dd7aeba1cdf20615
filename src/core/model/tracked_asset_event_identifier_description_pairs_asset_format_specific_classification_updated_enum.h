// Asset event: a format's specific classification changed.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// One enumerator only, so a field of this type carries meaning by being present, not by its value.
enum class TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum {
  aSpecificClassificationWasChangedOnAFormatWithinAnAsset
};

// The entry holds the enumerator, its snake_case text and its camelCase spelling; adding an
// enumerator needs a matching entry and a count raised past 1.
inline constexpr record::EnumTable<
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum, 1>
    kTrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnumTable{
        "TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum",
        {{
            {TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum::
                 aSpecificClassificationWasChangedOnAFormatWithinAnAsset,
             "a_specific_classification_was_changed_on_a_format_within_an_asset",
             "aSpecificClassificationWasChangedOnAFormatWithinAnAsset"},
        }}};
// The parameter is unnamed, so only its type selects this overload, and an unqualified call finds
// it by argument-dependent lookup.
constexpr const auto& enumTable(
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum) {
  return kTrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(
    kTrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnumTable);

}  // namespace kalvex::core
