// Format event: generic classification changed.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// One enumerator for a change to a format's generic classification; a change to the specific one
// has a separate enum.
enum class TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum {
  ifAGenericClassificationWasChangedOnAFormat
};

// The snake_case text splits the enumerator at each capital and lowercases it:
// ifAGenericClassificationWasChangedOnAFormat becomes
// if_a_generic_classification_was_changed_on_a_format.
inline constexpr record::EnumTable<
    TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum, 1>
    kTrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnumTable{
        "TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum",
        {{
            {TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum::
                 ifAGenericClassificationWasChangedOnAFormat,
             "if_a_generic_classification_was_changed_on_a_format",
             "ifAGenericClassificationWasChangedOnAFormat"},
        }}};
// The overload is picked by the enum type; the unnamed argument is never read.
constexpr const auto& enumTable(
    TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum) {
  return kTrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(
    kTrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnumTable);

}  // namespace kalvex::core
