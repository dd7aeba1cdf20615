// The platform an application runs on.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// UNKNOWN is an ordinary member listed last, giving a value for platforms other than the seven
// named ones.
enum class PlatformEnum { WEB, MACOS, LINUX, WINDOWS, FUCHSIA, IOS, ANDROID, UNKNOWN };

// Both strings of each row equal the member name, so the text form is the upper-case identifier,
// e.g. MACOS.
inline constexpr record::EnumTable<PlatformEnum, 8> kPlatformEnumTable{
    "PlatformEnum",
    {{
        {PlatformEnum::WEB, "WEB", "WEB"},
        {PlatformEnum::MACOS, "MACOS", "MACOS"},
        {PlatformEnum::LINUX, "LINUX", "LINUX"},
        {PlatformEnum::WINDOWS, "WINDOWS", "WINDOWS"},
        {PlatformEnum::FUCHSIA, "FUCHSIA", "FUCHSIA"},
        {PlatformEnum::IOS, "IOS", "IOS"},
        {PlatformEnum::ANDROID, "ANDROID", "ANDROID"},
        {PlatformEnum::UNKNOWN, "UNKNOWN", "UNKNOWN"},
    }}};
constexpr const auto& enumTable(PlatformEnum) {
  return kPlatformEnumTable;
}
// Rows stand in the enum's declaration order, so a new member needs its row at the matching
// position.
KALVEX_CHECK_ENUM_ORDER(kPlatformEnumTable);

}  // namespace kalvex::core
