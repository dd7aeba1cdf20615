// Format event: deleted.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Only one value, so the field's presence alone records the deletion.
enum class TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum { ifAFormatWasDeleted };

// Both texts keep the enumerator's leading "if"; the first is snake_case, the second the exact
// enumerator spelling.
inline constexpr record::EnumTable<TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum, 1>
    kTrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnumTable{
        "TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum",
        {{
            {TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum::ifAFormatWasDeleted,
             "if_a_format_was_deleted", "ifAFormatWasDeleted"},
        }}};
// The parameter is unnamed, so the enum type, never a value, chooses this overload.
constexpr const auto& enumTable(TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum) {
  return kTrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnumTable);

}  // namespace kalvex::core
