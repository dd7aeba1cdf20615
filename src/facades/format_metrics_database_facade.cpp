#include "facades/format_metrics_database_facade.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "database/converters/list_converters.h"
#include "database/uuid.h"
#include "facades/facade_error.h"

namespace kalvex::storage {

using database::MoorFormatMetric;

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
    if (row.generic == g && row.specific == s) return row;
  }
  return std::nullopt;
}

namespace {

// The rows as the store holds them, with what adding to a row needs: its identifiers as a set,
// and the JSON text that storing them writes. Kept by the store while the table is unchanged.
struct KeptMetrics {
  struct Entry {
    MoorFormatMetric row;
    std::unordered_set<std::string> members;
    std::string stored;
  };
  std::vector<Entry> entries;
};

std::shared_ptr<KeptMetrics> keptMetrics(database::Database& db) {
  if (auto kept = db.kept<KeptMetrics>(MoorFormatMetric::kTableName)) return kept;
  auto made = std::make_shared<KeptMetrics>();
  for (auto& row : db.allFormatMetrics()) {
    KeptMetrics::Entry entry;
    entry.members.insert(row.identifiers.begin(), row.identifiers.end());
    entry.stored = database::StringArrayConverter::mapToSql(row.identifiers);
    entry.row = std::move(row);
    made->entries.push_back(std::move(entry));
  }
  db.keep(MoorFormatMetric::kTableName, made);
  return made;
}

// The pair of a stored row; a row whose texts name no pair fails packaging.
std::pair<core::ClassificationGenericEnum, core::ClassificationSpecificEnum> pairOf(const MoorFormatMetric& row) {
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

// Adds the identifiers to the pair's row (a new row when there is none); the row's id.
std::string addToRow(const core::FormatMetric& metric, database::Database& db) {
  auto kept = keptMetrics(db);
  const auto g = record::wireOf(*metric.generic);
  const auto s = record::wireOf(*metric.specific);
  auto entry = std::find_if(kept->entries.begin(), kept->entries.end(),
                            [&](const KeptMetrics::Entry& e) { return e.row.generic == g && e.row.specific == s; });
  if (entry == kept->entries.end()) {
    const std::string id = database::randomUuidV4();
    db.createFormatMetric(MoorFormatMetric{
        .id = id, .generic = std::string(g), .specific = std::string(s), .identifiers = *metric.identifiers});
    return id;
  }
  // The stored text grows by the new identifiers' JSON, as writing the whole list would give it.
  std::vector<std::string> added;
  std::unordered_set<std::string> seen;
  std::string stored = entry->stored;
  for (const auto& i : *metric.identifiers) {
    if (entry->members.contains(i) || !seen.insert(i).second) continue;
    stored.insert(stored.size() - 1, (stored.size() > 2 ? "," : "") + dumpJson(Json(i)));
    added.push_back(i);
  }
  // The other columns stay as they are: only the list is written.
  std::vector<database::SqlValue> values{std::move(stored), entry->row.id};
  db.connection().execute("UPDATE " + std::string(MoorFormatMetric::kTableName) + " SET identifiers = ? WHERE id = ?;",
                          values);
  entry->stored = std::move(std::get<std::string>(values.front()));
  for (auto& i : added) {
    entry->members.insert(i);
    entry->row.identifiers.push_back(std::move(i));
  }
  db.keep(MoorFormatMetric::kTableName, kept);
  return entry->row.id;
}

}  // namespace

core::FormatMetric FormatMetricsDatabaseFacade::staticCreate(const core::FormatMetric& metric, std::string_view mode,
                                                             database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(create)");
  const MoorFormatMetric stored =
      wrapFailure("A Problem Occurred when adding an additional Format Total. Error: ",
                  [&] { return db.getFormatMetric(addToRow(metric, db)); });
  return packageFormatMetric(stored, mode);
}

void FormatMetricsDatabaseFacade::add(const core::FormatMetric& metric, std::string_view mode, database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(create)");
  wrapFailure("A Problem Occurred when adding an additional Format Total. Error: ", [&] {
    addToRow(metric, db);
    return true;
  });
}

bool FormatMetricsDatabaseFacade::staticDelete(const core::FormatMetric& metric, std::string_view mode,
                                               database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(delete)");
  return wrapFailure("FormatMetricsDatabaseFacade Deletion failed. Error: ", [&] {
    auto existing = retrieveExistingFormatMetric(*metric.generic, db.allFormatMetrics(), *metric.specific);
    if (!existing) return true;
    auto& identifiers = existing->identifiers;
    for (const auto& i : *metric.identifiers) {
      if (auto it = std::find(identifiers.begin(), identifiers.end(), i); it != identifiers.end()) identifiers.erase(it);
    }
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
  for (const auto& entry : keptMetrics(db_)->entries) out.push_back(packageFormatMetric(entry.row, mode_));
  return out;
}

std::vector<FormatMetricsDatabaseFacade::PairCount> FormatMetricsDatabaseFacade::counts() {
  requireLocal(mode_, "Cloud not implemented yet. FormatMetricsDatabaseFacade(snapshot)");
  std::vector<PairCount> out;
  for (const auto& entry : keptMetrics(db_)->entries) {
    requireLocal(mode_, "Cloud not implemented yet. FormatMetricsDatabaseFacade(_packageFormatMetric)");
    const auto [generic, specific] = pairOf(entry.row);
    out.push_back(PairCount{generic, specific, entry.row.identifiers.size()});
  }
  return out;
}

}  // namespace kalvex::storage
