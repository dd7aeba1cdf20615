/*
 * Reads one stored format in full and updates its row field by field. When the extension changes,
 * the update moves the format's id from its old classification's metric row to the new one. It
 * also updates a linked analysis. Both calls refuse any mode but LOCAL and return the format
 * packaged from the row as read back.
 */
#include "facades/format_database_facade.h"

#include "common/console_line.h"
#include "facades/analysis_facades.h"
#include "facades/facade_error.h"
#include "facades/format_metrics_database_facade.h"
#include "facades/package/package.h"

namespace kalvex::storage {

core::Format FormatDatabaseFacade::snapshot(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet for FormatDatabaseFacade(snapshot)");
  return Package::format(db_, db_.getFormat(id), mode_);
}

core::Format FormatDatabaseFacade::update(const core::Format& format) {
  requireLocal(mode_, "Cloud/Local not implemented yet for FormatDatabaseFacade(update)");
  auto row = db_.getFormat(*format.id);
  const std::string ext(record::wireOf(*format.ext));
  // The metric move depends on the extension alone: the old pair is taken from the stored row and
  // the new one from the argument.
  if (ext != row.ext) {
    // The removal is written at once, while the addition waits for the transaction to commit and
    // for the batcher's timer.
    FormatMetricsDatabaseFacade::staticDelete(metricEntry(row.classification, row.id), mode_, db_);
    FormatMetricsDatabaseFacade::add(metricEntry(*format.classification, row.id), mode_, db_);
  }
  row.classification = *format.classification;
  if (format.icon) row.icon = format.icon;
  row.role = std::string(record::wireOf(*format.role));
  row.ext = ext;
  row.bytes = *format.bytes->value;
  // Optional fields overwrite the row only when a value is given, so an absent value keeps what is
  // stored.
  if (format.updated->value) row.updated = *format.updated->value;
  if (format.synced && format.synced->value) row.synced = format.synced->value;
  if (format.deleted && format.deleted->value) row.deleted = format.deleted->value;
  if (format.cloud) row.cloud = format.cloud;
  if (format.analysis) row.analysis = *format.analysis->id;
  if (!db_.updateFormat(row)) printLine("No rows were affected by this operation.");
  if (format.analysis) AnalysisDatabaseFacade::staticUpdate(*format.analysis, db_, mode_);
  return Package::format(db_, db_.getFormat(*format.id), mode_);
}

}  // namespace kalvex::storage
