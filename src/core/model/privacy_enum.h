// The privacy setting of an application.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

enum class PrivacyEnum { OPEN, CLOSED, ANONYMOUS };

inline constexpr record::EnumTable<PrivacyEnum, 3> kPrivacyEnumTable{
    "PrivacyEnum",
    {{
        {PrivacyEnum::OPEN, "OPEN", "OPEN"},
        {PrivacyEnum::CLOSED, "CLOSED", "CLOSED"},
        {PrivacyEnum::ANONYMOUS, "ANONYMOUS", "ANONYMOUS"},
    }}};
constexpr const auto& enumTable(PrivacyEnum) {
  return kPrivacyEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kPrivacyEnumTable);

}  // namespace kalvex::core
