// The access type of an authorization request.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// There is only one member, so it is the std::optional around it in SeededPKCEADDITIONALPARAMETERS
// that lets the access type be left out.
enum class SeededPKCEADDITIONALPARAMETERSAccessTypeEnum { offline };

// The row's two strings are both "offline", matching the lower-case identifier.
inline constexpr record::EnumTable<SeededPKCEADDITIONALPARAMETERSAccessTypeEnum, 1>
    kSeededPKCEADDITIONALPARAMETERSAccessTypeEnumTable{
        "SeededPKCEADDITIONALPARAMETERSAccessTypeEnum",
        {{
            {SeededPKCEADDITIONALPARAMETERSAccessTypeEnum::offline, "offline", "offline"},
        }}};
// Only the argument's type picks this overload; the value passed is ignored.
constexpr const auto& enumTable(SeededPKCEADDITIONALPARAMETERSAccessTypeEnum) {
  return kSeededPKCEADDITIONALPARAMETERSAccessTypeEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kSeededPKCEADDITIONALPARAMETERSAccessTypeEnumTable);

}  // namespace kalvex::core
