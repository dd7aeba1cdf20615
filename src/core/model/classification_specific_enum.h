// The specific classification of content: the extension texts plus three onboarding values.
// Ordered differently from Ext: convert between the two by wire string only.
#pragma once

// The member list is shared with the connector and analytics namespaces, which keep the same
// wire strings in the same order.
#include "common/api_vocabulary.h"

namespace kalvex::core {

KALVEX_DECLARE_ENUM(ClassificationSpecificEnum, KALVEX_CLASSIFICATION_SPECIFIC_MEMBERS)

}  // namespace kalvex::core
