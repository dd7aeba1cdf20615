// The screen hint of an authorization request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the single screen hint, signup, that a request can send. Its table has one row, whose text
// form and name are both "signup".
enum class SeededPKCEScreenHintEnum { signup };

inline constexpr record::EnumTable<SeededPKCEScreenHintEnum, 1> kSeededPKCEScreenHintEnumTable{
    "SeededPKCEScreenHintEnum",
    {{
        {SeededPKCEScreenHintEnum::signup, "signup", "signup"},
    }}};
constexpr const auto& enumTable(SeededPKCEScreenHintEnum) {
  return kSeededPKCEScreenHintEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEScreenHintEnumTable);

}  // namespace kalvex::core
