// The client application that talks to the service.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

enum class ApplicationNameEnum {
  SUBLIME,
  VS_CODE,
  JETBRAINS,
  fIREFOXADDONMV2,
  fIREFOXADDONMV3,
  sAFARIEXTENSIONMV2,
  sAFARIEXTENSIONMV3,
  KALVEX_FOR_DEVELOPERS,
  OS_SERVER,
  gOOGLECHROMEEXTENSIONMV2,
  gOOGLECHROMEEXTENSIONMV3,
  ULTRA_EDIT,
  ATOM_PACKAGE
};

inline constexpr record::EnumTable<ApplicationNameEnum, 13> kApplicationNameEnumTable{
    "ApplicationNameEnum",
    {{
        {ApplicationNameEnum::SUBLIME, "SUBLIME", "SUBLIME"},
        {ApplicationNameEnum::VS_CODE, "VS_CODE", "VS_CODE"},
        {ApplicationNameEnum::JETBRAINS, "JETBRAINS", "JETBRAINS"},
        {ApplicationNameEnum::fIREFOXADDONMV2, "FIREFOX_ADDON_MV2", "fIREFOXADDONMV2"},
        {ApplicationNameEnum::fIREFOXADDONMV3, "FIREFOX_ADDON_MV3", "fIREFOXADDONMV3"},
        {ApplicationNameEnum::sAFARIEXTENSIONMV2, "SAFARI_EXTENSION_MV2", "sAFARIEXTENSIONMV2"},
        {ApplicationNameEnum::sAFARIEXTENSIONMV3, "SAFARI_EXTENSION_MV3", "sAFARIEXTENSIONMV3"},
        {ApplicationNameEnum::KALVEX_FOR_DEVELOPERS, "KALVEX_FOR_DEVELOPERS",
         "KALVEX_FOR_DEVELOPERS"},
        {ApplicationNameEnum::OS_SERVER, "OS_SERVER", "OS_SERVER"},
        {ApplicationNameEnum::gOOGLECHROMEEXTENSIONMV2, "GOOGLE_CHROME_EXTENSION_MV2",
         "gOOGLECHROMEEXTENSIONMV2"},
        {ApplicationNameEnum::gOOGLECHROMEEXTENSIONMV3, "GOOGLE_CHROME_EXTENSION_MV3",
         "gOOGLECHROMEEXTENSIONMV3"},
        {ApplicationNameEnum::ULTRA_EDIT, "ULTRA_EDIT", "ULTRA_EDIT"},
        {ApplicationNameEnum::ATOM_PACKAGE, "ATOM_PACKAGE", "ATOM_PACKAGE"},
    }}};
constexpr const auto& enumTable(ApplicationNameEnum) {
  return kApplicationNameEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kApplicationNameEnumTable);

// The member's wire string; records write this enumeration through it.
constexpr std::string_view name(ApplicationNameEnum member) {
  return record::wireOf(member);
}

}  // namespace kalvex::core
