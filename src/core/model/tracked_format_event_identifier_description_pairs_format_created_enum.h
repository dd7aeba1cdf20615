// Format event: created.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// A single enumerator, so a present slot of this type says only that a format was created.
enum class TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum { aFormatWasCreated };

// The size 1 matches the one entry: enumerator, snake_case text, camelCase text.
inline constexpr record::EnumTable<TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum, 1>
    kTrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnumTable{
        "TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum",
        {{
            {TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum::aFormatWasCreated,
             "a_format_was_created", "aFormatWasCreated"},
        }}};
// Returns the table for any argument; only the parameter type matters.
constexpr const auto& enumTable(TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum) {
  return kTrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnumTable);

}  // namespace kalvex::core
