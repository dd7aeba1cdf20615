// The connector API's closed value sets. Members, wire strings and order are those of the core
// and analytics namesakes; the connector servers map roles and extensions by position.
#pragma once

#include "common/api_vocabulary.h"
#include "common/record/enum_declare.h"

namespace kalvex::connector {

KALVEX_DECLARE_ENUM(ApplicationNameEnum, KALVEX_APPLICATION_NAME_MEMBERS)
KALVEX_DECLARE_ENUM(PlatformEnum, KALVEX_PLATFORM_MEMBERS)
KALVEX_DECLARE_ENUM(PrivacyEnum, KALVEX_PRIVACY_MEMBERS)
KALVEX_DECLARE_ENUM(MechanismEnum, KALVEX_MECHANISM_MEMBERS)
KALVEX_DECLARE_ENUM(ClassificationGenericEnum, KALVEX_CLASSIFICATION_GENERIC_MEMBERS)
KALVEX_DECLARE_ENUM(ClassificationSpecificEnum, KALVEX_CLASSIFICATION_SPECIFIC_MEMBERS)
KALVEX_DECLARE_ENUM(Ext, KALVEX_EXT_MEMBERS)
KALVEX_DECLARE_ENUM(Role, KALVEX_ROLE_MEMBERS)

}  // namespace kalvex::connector
