// How a PKCE challenge is derived from its verifier.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

enum class ChallengedPKCEMethodEnum { s256 };

inline constexpr record::EnumTable<ChallengedPKCEMethodEnum, 1> kChallengedPKCEMethodEnumTable{
    "ChallengedPKCEMethodEnum",
    {{
        {ChallengedPKCEMethodEnum::s256, "S256", "s256"},
    }}};
constexpr const auto& enumTable(ChallengedPKCEMethodEnum) {
  return kChallengedPKCEMethodEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kChallengedPKCEMethodEnumTable);

}  // namespace kalvex::core
