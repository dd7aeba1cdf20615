// The steps of the upgrade that convert data without a class of their own.
#pragma once

#include <string>

#include "core/model/analysis.h"
#include "database/migrations/migration_context.h"

namespace kalvex::database {

// Step 5: the content column of formats moves into gzip content files "<id>.<ext>".
void moveContentIntoFiles(MigrationContext& m);
// Step 7: one format-metric row per classification among the stored formats.
void fillFormatMetrics(MigrationContext& m);
// Step 10: prediction maps keyed by extension instead of language name.
void rekeyPredictions(MigrationContext& m);
// Step 11: code formats without a usable language analysis are classified again.
void reclassifyCode(MigrationContext& m);

// A stored analysis JSON text with its identifiers blanked, read as an analysis record.
core::Analysis readStoredAnalysis(const std::string& text);

}  // namespace kalvex::database
