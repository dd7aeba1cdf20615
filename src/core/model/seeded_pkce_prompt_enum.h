// The prompt of an authorization request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Holds the two prompt values of an authorization request. Each text form equals its enumerator's
// name, so the table maps login to "login" and none to "none".
enum class SeededPKCEPromptEnum { login, none };

inline constexpr record::EnumTable<SeededPKCEPromptEnum, 2> kSeededPKCEPromptEnumTable{
    "SeededPKCEPromptEnum",
    {{
        {SeededPKCEPromptEnum::login, "login", "login"},
        {SeededPKCEPromptEnum::none, "none", "none"},
    }}};
constexpr const auto& enumTable(SeededPKCEPromptEnum) {
  return kSeededPKCEPromptEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEPromptEnumTable);

}  // namespace kalvex::core
