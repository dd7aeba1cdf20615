#include "facades/format_metrics_database_facade.h"

#include <algorithm>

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

core::FormatMetric FormatMetricsDatabaseFacade::staticCreate(const core::FormatMetric& metric, std::string_view mode,
                                                             database::Database& db) {
  requireLocal(mode, "Cloud not implemented yet. FormatMetricsDatabaseFacade(create)");
  const MoorFormatMetric stored =
      wrapFailure("A Problem Occurred when adding an additional Format Total. Error: ", [&] {
        auto existing = retrieveExistingFormatMetric(*metric.generic, db.allFormatMetrics(), *metric.specific);
        std::string id;
        if (!existing) {
          id = database::randomUuidV4();
          db.createFormatMetric(MoorFormatMetric{.id = id,
                                                 .generic = std::string(record::wireOf(*metric.generic)),
                                                 .specific = std::string(record::wireOf(*metric.specific)),
                                                 .identifiers = *metric.identifiers});
        } else {
          id = existing->id;
          auto identifiers = existing->identifiers;
          for (const auto& i : *metric.identifiers) {
            if (std::find(identifiers.begin(), identifiers.end(), i) == identifiers.end()) identifiers.push_back(i);
          }
          existing->identifiers = std::move(identifiers);
          db.updateFormatMetric(*existing);
        }
        return db.getFormatMetric(id);
      });
  return packageFormatMetric(stored, mode);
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
  auto generic = record::fromWire<core::ClassificationGenericEnum>(row.generic);
  auto specific = record::fromWire<core::ClassificationSpecificEnum>(row.specific);
  if (!generic || !specific) {
    throw FacadeError(
        "Attempted to _packageFormatMetric but failed because a mismatch of ClassificationGenericEnumExtension || "
        "ClassificationSpecificEnumExtension please check this uuid: " +
        row.id + ".");
  }
  return core::FormatMetric{.generic = *generic, .specific = *specific, .identifiers = row.identifiers};
}

std::vector<core::FormatMetric> FormatMetricsDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet. FormatMetricsDatabaseFacade(snapshot)");
  std::vector<core::FormatMetric> out;
  for (const auto& row : db_.allFormatMetrics()) out.push_back(packageFormatMetric(row, mode_));
  return out;
}

}  // namespace kalvex::storage
