// The display mode of an authorization request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// popup is the sole member; leaving display unset is the only other choice the parameters record
// allows.
enum class SeededPKCEADDITIONALPARAMETERSDisplayEnum { popup };

// Both strings match the lower-case identifier popup, so a new display mode needs a member and a
// row at the same position.
inline constexpr record::EnumTable<SeededPKCEADDITIONALPARAMETERSDisplayEnum, 1>
    kSeededPKCEADDITIONALPARAMETERSDisplayEnumTable{
        "SeededPKCEADDITIONALPARAMETERSDisplayEnum",
        {{
            {SeededPKCEADDITIONALPARAMETERSDisplayEnum::popup, "popup", "popup"},
        }}};
constexpr const auto& enumTable(SeededPKCEADDITIONALPARAMETERSDisplayEnum) {
  return kSeededPKCEADDITIONALPARAMETERSDisplayEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEADDITIONALPARAMETERSDisplayEnumTable);

}  // namespace kalvex::core
