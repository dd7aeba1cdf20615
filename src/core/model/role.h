// What a format is to its asset. Positions are relied on when mapping to other models' Role.
#pragma once

// The member list is shared with the connector and analytics namespaces, which keep the same
// wire strings in the same order.
#include "common/api_vocabulary.h"

namespace kalvex::core {

KALVEX_DECLARE_ENUM(Role, KALVEX_ROLE_MEMBERS)

}  // namespace kalvex::core
