// The server's language display-name tables: display name to extension and to specific
// classification, and extension back to display name. They spell "BatchFile", "ObjectiveC" and
// "TEX" (the storage side's table differs) and map "C#" to the model label cc but the specific
// classification cs.
#pragma once

#include <string>
#include <string_view>

#include "core/model/classification_specific_enum.h"
#include "core/model/ext.h"
#include "core/model/language_classifier_distribution.h"

namespace kalvex::server {

// Exact, case-sensitive; js for any other text.
core::Ext convertStringToExt(std::string_view languageName);
core::ClassificationSpecificEnum convertStringToSpecificClassification(std::string_view languageName);
// "JavaScript" for an extension outside the table.
std::string convertExtToString(core::Ext ext);

// "{py: 0.8, js: 1.0e-7}": the labels that have a value, in the distribution's order.
std::string distributionText(const core::LanguageClassifierDistribution& distribution);

}  // namespace kalvex::server
