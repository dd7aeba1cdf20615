// Ext and ClassificationSpecificEnum hold the same extension texts in different orders (the
// latter adds three onboarding values), so they convert into each other by wire string only.
#pragma once

#include <optional>

#include "core/model/classification_specific_enum.h"
#include "core/model/ext.h"

namespace kalvex::core {

// Every extension has a specific classification of the same text.
ClassificationSpecificEnum toClassificationSpecific(Ext ext);

// No extension for the onboarding values.
std::optional<Ext> toExt(ClassificationSpecificEnum specific);

}  // namespace kalvex::core
