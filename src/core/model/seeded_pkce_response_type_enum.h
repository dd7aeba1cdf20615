// The response type of an authorization request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Lists the three response types a request can ask for, and the table below binds each one to its
// text form.
enum class SeededPKCEResponseTypeEnum { code, token, idToken };

// Only idToken differs from its text form, which is written "id_token"; code and token stay as
// they are.
inline constexpr record::EnumTable<SeededPKCEResponseTypeEnum, 3> kSeededPKCEResponseTypeEnumTable{
    "SeededPKCEResponseTypeEnum",
    {{
        {SeededPKCEResponseTypeEnum::code, "code", "code"},
        {SeededPKCEResponseTypeEnum::token, "token", "token"},
        {SeededPKCEResponseTypeEnum::idToken, "id_token", "idToken"},
    }}};
constexpr const auto& enumTable(SeededPKCEResponseTypeEnum) {
  return kSeededPKCEResponseTypeEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEResponseTypeEnumTable);

}  // namespace kalvex::core
