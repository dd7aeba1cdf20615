/*
 * Exposes the per-pair format metric rows to callers: creation, queued additions, deletion,
 * packaging into core metrics, snapshots, counts, and recovery after a stop that wrote nothing.
 * The batcher used is the FormatMetricAdditions attached to the database. Creation and deletion
 * first flush it with write and then change rows directly. Snapshots and counts merge its waiting
 * ids into the stored rows, so they show additions that have committed but are not yet written.
 */
#include "facades/format_metrics_database_facade.h"

#include <algorithm>
#include <utility>

#include "common/utf8.h"
#include "facades/facade_error.h"
#include "facades/format_metric_additions.h"

namespace kalvex::storage {

using database::MoorFormatMetric;

// Gives one format id under the classification's pair; update uses it to move a format between
// rows.
core::FormatMetric metricEntry(const core::Classification& classification, const std::string& formatId) {
  return core::FormatMetric{.generic = *classification.generic,
                            .specific = *classification.specific,
                            .identifiers = std::vector<std::string>{formatId}};
}

std::optional<MoorFormatMetric> FormatMetricsDatabaseFacade::retrieveExistingFormatMetric(
    core::ClassificationGenericEnum generic, const std::vector<MoorFormatMetric>& rows,
    core::ClassificationSpecificEnum specific) {
  const auto g = record::wireOf(generic);
  const auto s = record::wireOf(specific);
  for (const auto& row : rows) {
    // Returns a copy of the first matching row; any later row of the pair is ignored.
    if (row.generic == g && row.specific == s) return row;
  }
  return std::nullopt;
}

namespace {

// The pair of a stored row; a row whose texts name no pair fails packaging.
std::pair<core::ClassificationGenericEnum, core::ClassificationSpecificEnum> pairOf(const MoorFormatMetric& row) {
  // Stored wire strings that map to no enum value make packaging fail rather than be skipped.
  auto generic = record::fromWire<core::ClassificationGenericEnum>(row.generic);
  auto specific = record::fromWire<core::ClassificationSpecificEnum>(row.specific);
  if (!generic || !specific) {
    throw FacadeError(
        "Attempted to _packageFormatMetric but failed because a mismatch of ClassificationGenericEnumExtension || "
        "ClassificationSpecificEnumExtension please check this uuid: " +
        row.id + ".");
  }
  return {*generic, *specific};
}

// The batcher attached to db, through which every call here on that database goes.
FormatMetricAdditions& additions(database::Database& db) { return db.attached<FormatMetricAdditions>(); }

}  // namespace

core::FormatMetric FormatMetricsDatabaseFacade::staticCreate(const core::FormatMetric& metric, std::string_view mode,
                                                             database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(create)");
  const MoorFormatMetric stored =
      wrapFailure("A Problem Occurred when adding an additional Format Total. Error: ",
                  [&] {
                    // Pending additions are written first, so the direct append below starts from
                    // rows that already hold them.
                    additions(db).write();
                    // addNow gives the row's id, and the row is read back to package it.
                    return db.getFormatMetric(additions(db).addNow(metric));
                  });
  return packageFormatMetric(stored, mode);
}

void FormatMetricsDatabaseFacade::add(const core::FormatMetric& metric, std::string_view mode, database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(create)");
  additions(db).add(metric);
}

bool FormatMetricsDatabaseFacade::staticDelete(const core::FormatMetric& metric, std::string_view mode,
                                               database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(delete)");
  return wrapFailure("FormatMetricsDatabaseFacade Deletion failed. Error: ", [&] {
    // Flushing first puts an id still waiting in the queue into the row before its removal;
    // otherwise a later flush would add it back.
    additions(db).write();
    auto existing = retrieveExistingFormatMetric(*metric.generic, db.allFormatMetrics(), *metric.specific);
    // No row for the pair counts as success.
    if (!existing) return true;
    auto& identifiers = existing->identifiers;
    for (const auto& i : *metric.identifiers) {
      // Removes one occurrence for each id given; ids missing from the row are ignored.
      if (auto it = std::find(identifiers.begin(), identifiers.end(), i); it != identifiers.end()) identifiers.erase(it);
    }
    // An emptied row is deleted, and the result says whether a row went; otherwise the shortened
    // list is written and true returned.
    if (identifiers.empty()) return db.deleteFormatMetric(*existing) > 0;
    db.updateFormatMetric(*existing);
    return true;
  });
}

core::FormatMetric FormatMetricsDatabaseFacade::packageFormatMetric(const MoorFormatMetric& row, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(_packageFormatMetric)");
  const auto [generic, specific] = pairOf(row);
  return core::FormatMetric{.generic = generic, .specific = specific, .identifiers = row.identifiers};
}

std::vector<core::FormatMetric> FormatMetricsDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet. FormatMetricsDatabaseFacade(snapshot)");
  std::vector<core::FormatMetric> out;
  // Each row is packaged with its waiting ids appended, so the snapshot includes additions not yet
  // written.
  additions(db_).forEachRow([&](const MoorFormatMetric& row, const std::vector<std::string>& waiting) {
    out.push_back(packageFormatMetric(row, mode_));
    out.back().identifiers->insert(out.back().identifiers->end(), waiting.begin(), waiting.end());
  });
  return out;
}

std::unique_ptr<FormatMetricsDatabaseFacade::SnapshotView> FormatMetricsDatabaseFacade::snapshotView() {
  requireLocal(mode_, "Cloud not implemented yet. FormatMetricsDatabaseFacade(snapshot)");
  // Asks for one reader; a null view is passed on as null.
  std::unique_ptr<database::SideReaders::View> view = listingView(db_, 1);
  if (!view) return nullptr;
  // The queue is copied at the same moment the view is taken, so the rows and the waiting ids
  // describe one instant.
  return std::make_unique<SnapshotView>(SnapshotView{std::move(view), additions(db_).waiting()});
}

PackagedTexts FormatMetricsDatabaseFacade::snapshotTexts(std::unique_ptr<SnapshotView> view) {
  std::vector<MoorFormatMetric> rows;
  {
    // For this scope the rows are read through the view's reader, not the main connection.
    const database::Database::LentReads reads(db_, view->view->reader(0));
    rows = db_.allFormatMetrics();
  }
  view->view.reset();  // the read transaction ends: the rows are all here
  PackagedTexts out;
  // The static overload works only on the copies taken here and the view's rows, touching neither
  // the kept rows nor the live queue.
  FormatMetricAdditions::forEachRow(rows, view->waiting, [&](const MoorFormatMetric& row, const std::vector<std::string>& waiting) {
    core::FormatMetric metric = packageFormatMetric(row, mode_);
    metric.identifiers->insert(metric.identifiers->end(), waiting.begin(), waiting.end());
    std::string text;
    record::appendJson(metric, text);
    // ascii stays true only while every text is ASCII.
    out.ascii = out.ascii && isAscii(text);
    out.texts.push_back(std::move(text));
  });
  return out;
}

std::vector<FormatMetricsDatabaseFacade::PairCount> FormatMetricsDatabaseFacade::counts() {
  requireLocal(mode_, "Cloud not implemented yet. FormatMetricsDatabaseFacade(snapshot)");
  std::vector<PairCount> out;
  additions(db_).forEachRow([&](const MoorFormatMetric& row, const std::vector<std::string>& waiting) {
    requireLocal(mode_, "Cloud not implemented yet. FormatMetricsDatabaseFacade(_packageFormatMetric)");
    const auto [generic, specific] = pairOf(row);
    // The count adds the waiting ids to the stored list's length; a pair with no row yet counts
    // only its waiting ids.
    out.push_back(PairCount{generic, specific, row.identifiers.size() + waiting.size()});
  });
  return out;
}

size_t FormatMetricsDatabaseFacade::recover(std::string_view mode, database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(create)");
  // Checks every format on the main connection; the overload with candidates checks only ids found
  // unlisted elsewhere.
  return additions(db).recover();
}

size_t FormatMetricsDatabaseFacade::recover(std::string_view mode, database::Database& db,
                                            const std::vector<std::string>& candidates) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(create)");
  return additions(db).recover(candidates);
}

std::vector<std::string> FormatMetricsDatabaseFacade::unlisted(database::Connection& reader) {
  return FormatMetricAdditions::unlisted(reader);
}

uint64_t FormatMetricsDatabaseFacade::rowsVersion(const database::Database& db) {
  return FormatMetricAdditions::rowsVersion(db);
}

std::shared_ptr<FormatMetricAdditions::KeptRows> FormatMetricsDatabaseFacade::readRows(database::Database& db,
                                                                                       database::Connection& reader) {
  return FormatMetricAdditions::readRows(db, reader);
}

void FormatMetricsDatabaseFacade::keepRows(database::Database& db, std::shared_ptr<FormatMetricAdditions::KeptRows> rows,
                                           uint64_t version) {
  additions(db).keepRows(std::move(rows), version);
}

// Flushes whatever waits now, inside the caller's transaction when one is open.
void FormatMetricsDatabaseFacade::write(database::Database& db) { additions(db).write();
}

}  // namespace kalvex::storage
