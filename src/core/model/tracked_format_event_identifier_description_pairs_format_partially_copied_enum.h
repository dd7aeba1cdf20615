// Format event: copied in part.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// One enumerator; a partial copy is kept apart from an entire copy, which has its own enum.
enum class TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum {
  ifAFormatWasPartiallyCopied
};

// The entry's texts are "if_a_format_was_partially_copied" for snake_case and the enumerator's own
// spelling for camelCase.
inline constexpr record::EnumTable<
    TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum, 1>
    kTrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnumTable{
        "TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum",
        {{
            {TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum::
                 ifAFormatWasPartiallyCopied,
             "if_a_format_was_partially_copied", "ifAFormatWasPartiallyCopied"},
        }}};
// Returns the one table whatever value is passed, so a lookup needs only the type.
constexpr const auto& enumTable(
    TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum) {
  return kTrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(
    kTrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnumTable);

}  // namespace kalvex::core
