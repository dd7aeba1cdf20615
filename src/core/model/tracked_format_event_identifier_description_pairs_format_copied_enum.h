// Format event: copied entirely.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// One enumerator; "entirely" in its name sets it apart from the partially-copied event, which has
// its own enum and slot.
enum class TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum {
  ifAFormatWasEntirelyCopied
};

// Both of the entry's texts, snake_case and camelCase, keep the enumerator's leading "if".
inline constexpr record::EnumTable<TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum, 1>
    kTrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnumTable{
        "TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum",
        {{
            {TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum::
                 ifAFormatWasEntirelyCopied,
             "if_a_format_was_entirely_copied", "ifAFormatWasEntirelyCopied"},
        }}};
// An overload selected by type that returns the single table.
constexpr const auto& enumTable(TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum) {
  return kTrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnumTable);

}  // namespace kalvex::core
