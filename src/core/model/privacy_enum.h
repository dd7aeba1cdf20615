// The privacy setting of an application.
#pragma once

// The member list is shared with the connector and analytics namespaces, which keep the same
// wire strings in the same order.
#include "common/api_vocabulary.h"

namespace kalvex::core {

KALVEX_DECLARE_ENUM(PrivacyEnum, KALVEX_PRIVACY_MEMBERS)

}  // namespace kalvex::core
