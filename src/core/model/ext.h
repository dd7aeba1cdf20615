// The file extension of a format. Positions are relied on when mapping to other models' Ext;
// ClassificationSpecificEnum holds the same texts in another order, so convert by wire string
// only.
#pragma once

// The member list is shared with the connector and analytics namespaces, which keep the same
// wire strings in the same order.
#include "common/api_vocabulary.h"

namespace kalvex::core {

KALVEX_DECLARE_ENUM(Ext, KALVEX_EXT_MEMBERS)

// The member's wire string; records write this enumeration through it.
constexpr std::string_view name(Ext member) {
  return record::wireOf(member);
}

}  // namespace kalvex::core
