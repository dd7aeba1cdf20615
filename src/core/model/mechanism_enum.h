// How an asset, tag or website came about.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// The file's enum tables each hold two strings per member; here both strings equal the member
// name.
enum class MechanismEnum { MANUAL, RECOMMENDED, AUTOMATIC };

inline constexpr record::EnumTable<MechanismEnum, 3> kMechanismEnumTable{
    "MechanismEnum",
    {{
        {MechanismEnum::MANUAL, "MANUAL", "MANUAL"},
        {MechanismEnum::RECOMMENDED, "RECOMMENDED", "RECOMMENDED"},
        {MechanismEnum::AUTOMATIC, "AUTOMATIC", "AUTOMATIC"},
    }}};
// Only the argument's type selects this overload; its value is ignored, so generic code can reach
// the table with any MechanismEnum value.
constexpr const auto& enumTable(MechanismEnum) {
  return kMechanismEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kMechanismEnumTable);

}  // namespace kalvex::core
