// The code challenge method of an authorization request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Only one method is declared, and SeededPKCE requires it, so every request built from this record
// names s256.
enum class SeededPKCECodeChallengeMethodEnum { s256 };

// The two strings differ in case, "S256" beside "s256", and the latter spells the identifier.
inline constexpr record::EnumTable<SeededPKCECodeChallengeMethodEnum, 1>
    kSeededPKCECodeChallengeMethodEnumTable{
        "SeededPKCECodeChallengeMethodEnum",
        {{
            {SeededPKCECodeChallengeMethodEnum::s256, "S256", "s256"},
        }}};
constexpr const auto& enumTable(SeededPKCECodeChallengeMethodEnum) {
  return kSeededPKCECodeChallengeMethodEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCECodeChallengeMethodEnumTable);

}  // namespace kalvex::core
