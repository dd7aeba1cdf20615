// What a format is to its asset. Positions are relied on when mapping to other models' Role.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

enum class Role { ORIGINAL, ADDITIONAL, BOTH, PREVIEW };

inline constexpr record::EnumTable<Role, 4> kRoleTable{
    "Role",
    {{
        {Role::ORIGINAL, "ORIGINAL", "ORIGINAL"},
        {Role::ADDITIONAL, "ADDITIONAL", "ADDITIONAL"},
        {Role::BOTH, "BOTH", "BOTH"},
        {Role::PREVIEW, "PREVIEW", "PREVIEW"},
    }}};
constexpr const auto& enumTable(Role) {
  return kRoleTable;
}
KALVEX_CHECK_ENUM_ORDER(kRoleTable);

}  // namespace kalvex::core
