// The token type of an OAuth token answer.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

enum class OAuthTokenTokenTypeEnum { bearer };

inline constexpr record::EnumTable<OAuthTokenTokenTypeEnum, 1> kOAuthTokenTokenTypeEnumTable{
    "OAuthTokenTokenTypeEnum",
    {{
        {OAuthTokenTokenTypeEnum::bearer, "Bearer", "bearer"},
    }}};
constexpr const auto& enumTable(OAuthTokenTokenTypeEnum) {
  return kOAuthTokenTokenTypeEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kOAuthTokenTokenTypeEnumTable);

}  // namespace kalvex::core
