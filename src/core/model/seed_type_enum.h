// What a creation input holds.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

enum class SeedTypeEnum { FORMAT, ASSET };

// Here the two strings differ: the first is SEEDED_FORMAT or SEEDED_ASSET, while the last spells
// the member's own name.
inline constexpr record::EnumTable<SeedTypeEnum, 2> kSeedTypeEnumTable{
    "SeedTypeEnum",
    {{
        {SeedTypeEnum::FORMAT, "SEEDED_FORMAT", "FORMAT"},
        {SeedTypeEnum::ASSET, "SEEDED_ASSET", "ASSET"},
    }}};
constexpr const auto& enumTable(SeedTypeEnum) {
  return kSeedTypeEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeedTypeEnumTable);

}  // namespace kalvex::core
