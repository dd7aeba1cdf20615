// Format event: specific classification changed.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// A single enumerator for a change to a format's specific classification, kept apart from the enum
// and slot of the generic case.
enum class TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum {
  ifASpecificClassificationWasChangedOnAFormat
};

// The snake_case text lowercases each capitalised word and joins the words with underscores, so
// "SpecificClassification" becomes "specific_classification".
inline constexpr record::EnumTable<
    TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum, 1>
    kTrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnumTable{
        "TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum",
        {{
            {TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum::
                 ifASpecificClassificationWasChangedOnAFormat,
             "if_a_specific_classification_was_changed_on_a_format",
             "ifASpecificClassificationWasChangedOnAFormat"},
        }}};
// The parameter is unnamed: the enum type alone selects this overload, and the same table comes
// back for any value.
constexpr const auto& enumTable(
    TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum) {
  return kTrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(
    kTrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnumTable);

}  // namespace kalvex::core
