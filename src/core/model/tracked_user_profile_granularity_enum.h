// How finely a tracked user is identified.
#pragma once

#include "common/record/enum_table.h"

namespace kalvex::core {

// Three levels; ANONYMOUS is the value TrackedUserProfile gives its granularity by default.
enum class TrackedUserProfileGranularityEnum { DEVICE, ACCOUNT, ANONYMOUS };

// Here both texts of each entry equal the enumerator name, unlike the event enums, whose first
// text is snake_case.
inline constexpr record::EnumTable<TrackedUserProfileGranularityEnum, 3>
    kTrackedUserProfileGranularityEnumTable{
        "TrackedUserProfileGranularityEnum",
        {{
            {TrackedUserProfileGranularityEnum::DEVICE, "DEVICE", "DEVICE"},
            {TrackedUserProfileGranularityEnum::ACCOUNT, "ACCOUNT", "ACCOUNT"},
            {TrackedUserProfileGranularityEnum::ANONYMOUS, "ANONYMOUS", "ANONYMOUS"},
        }}};
// An overload selected by type that returns the table.
constexpr const auto& enumTable(TrackedUserProfileGranularityEnum) {
  return kTrackedUserProfileGranularityEnumTable;
}
KALVEX_CHECK_ENUM_ORDER(kTrackedUserProfileGranularityEnumTable);

}  // namespace kalvex::core
