// A scope of an authorization request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Names the four scopes an authorization request can carry. The table below gives each one its
// text form, and enumTable finds that table from the enum type.
enum class SeededPKCEScopeEnum { offlineAccess, email, profile, openid };

// offlineAccess is the only scope renamed, to "offline_access".
inline constexpr record::EnumTable<SeededPKCEScopeEnum, 4> kSeededPKCEScopeEnumTable{
    "SeededPKCEScopeEnum",
    {{
        {SeededPKCEScopeEnum::offlineAccess, "offline_access", "offlineAccess"},
        {SeededPKCEScopeEnum::email, "email", "email"},
        {SeededPKCEScopeEnum::profile, "profile", "profile"},
        {SeededPKCEScopeEnum::openid, "openid", "openid"},
    }}};
constexpr const auto& enumTable(SeededPKCEScopeEnum) {
  return kSeededPKCEScopeEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEScopeEnumTable);

}  // namespace kalvex::core
