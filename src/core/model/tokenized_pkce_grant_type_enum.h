// The grant of a token request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Lists the two grants a token request may use. The table maps each one to an underscore form,
// such as "refresh_token" for refreshToken.
enum class TokenizedPKCEGrantTypeEnum { refreshToken, authorizationCode };

inline constexpr record::EnumTable<TokenizedPKCEGrantTypeEnum, 2> kTokenizedPKCEGrantTypeEnumTable{
    "TokenizedPKCEGrantTypeEnum",
    {{
        {TokenizedPKCEGrantTypeEnum::refreshToken, "refresh_token", "refreshToken"},
        {TokenizedPKCEGrantTypeEnum::authorizationCode, "authorization_code", "authorizationCode"},
    }}};
// Chosen by the argument's type alone, so a call with any TokenizedPKCEGrantTypeEnum value returns
// this table.
constexpr const auto& enumTable(TokenizedPKCEGrantTypeEnum) {
  return kTokenizedPKCEGrantTypeEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTokenizedPKCEGrantTypeEnumTable);

}  // namespace kalvex::core
