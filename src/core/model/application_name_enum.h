// The client application that talks to the service.
#pragma once

// The member list is shared with the connector and analytics namespaces, which keep the same
// wire strings in the same order.
#include "common/api_vocabulary.h"

namespace kalvex::core {

KALVEX_DECLARE_ENUM(ApplicationNameEnum, KALVEX_APPLICATION_NAME_MEMBERS)

// The member's wire string; records write this enumeration through it.
constexpr std::string_view name(ApplicationNameEnum member) {
  return record::wireOf(member);
}

}  // namespace kalvex::core
