// The analytics API's closed value sets. Members, wire strings and order are those of the core
// and connector namesakes: connector tracking maps a core role or extension to these by position.
#pragma once

#include "common/api_vocabulary.h"
#include "common/record/enum_declare.h"

namespace kalvex::analytics {

KALVEX_DECLARE_ENUM(ApplicationNameEnum, KALVEX_APPLICATION_NAME_MEMBERS)
KALVEX_DECLARE_ENUM(PlatformEnum, KALVEX_PLATFORM_MEMBERS)
KALVEX_DECLARE_ENUM(Role, KALVEX_ROLE_MEMBERS)
KALVEX_DECLARE_ENUM(ClassificationGenericEnum, KALVEX_CLASSIFICATION_GENERIC_MEMBERS)
KALVEX_DECLARE_ENUM(ClassificationSpecificEnum, KALVEX_CLASSIFICATION_SPECIFIC_MEMBERS)
KALVEX_DECLARE_ENUM(Ext, KALVEX_EXT_MEMBERS)
KALVEX_DECLARE_ENUM(TrackedUserProfileGranularityEnum, KALVEX_GRANULARITY_MEMBERS)

}  // namespace kalvex::analytics
