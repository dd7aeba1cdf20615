// FormatMetricsDatabaseFacade: for each classification pair (generic, specific), the list of
// the formats classified that way, one row per pair, found by the pair's wire strings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/format_metric.h"
#include "database/database.h"
#include "facades/format_metric_additions.h"
#include "facades/package/packaged_texts.h"

namespace kalvex::storage {

class FormatMetricsDatabaseFacade {
 public:
  FormatMetricsDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}

  // Adds the identifiers (each once) to the pair's row, creating the row when there is none.
  static core::FormatMetric staticCreate(const core::FormatMetric& metric, std::string_view mode, database::Database& db);
  // The same without reading the row back, written with other additions within a second of
  // the transaction's commit (format_metric_additions.h): what the creation of a format calls.
  // Its cost does not grow with the row. Reads see the addition once it has committed.
  static void add(const core::FormatMetric& metric, std::string_view mode, database::Database& db);
  // Writes the additions that wait now.
  static void write(database::Database& db);
  // Files the formats that no row lists (additions a stopped process never wrote); how many.
  static size_t recover(std::string_view mode, database::Database& db);
  // The same for those of `candidates` still unlisted, as `unlisted` found them on another connection.
  static size_t recover(std::string_view mode, database::Database& db, const std::vector<std::string>& candidates);
  // The formats that no stored row lists, read on `reader`: any thread, any connection to the store.
  static std::vector<std::string> unlisted(database::Connection& reader);
  // The rows read on `reader` beside the loop, kept by keepRows unless the table moved on from
  // `version` (rowsVersion on the loop when the reader's view was taken) meanwhile.
  static uint64_t rowsVersion(const database::Database& db);
  static std::shared_ptr<FormatMetricAdditions::KeptRows> readRows(database::Database& db, database::Connection& reader);
  static void keepRows(database::Database& db, std::shared_ptr<FormatMetricAdditions::KeptRows> rows, uint64_t version);
  // Removes the identifiers from the pair's row and deletes the row when none remain.
  static bool staticDelete(const core::FormatMetric& metric, std::string_view mode, database::Database& db);
  static core::FormatMetric packageFormatMetric(const database::MoorFormatMetric& row, std::string_view mode);
  // The first row of the pair, in the order given.
  static std::optional<database::MoorFormatMetric> retrieveExistingFormatMetric(
      core::ClassificationGenericEnum generic, const std::vector<database::MoorFormatMetric>& rows,
      core::ClassificationSpecificEnum specific);

  std::vector<core::FormatMetric> snapshot();
  // The same in two steps, so that it runs off the loop: a view of the store and the additions
  // not written yet, taken together on the loop (nothing inside a transaction or when no view can
  // be had: then snapshot() on the loop), and each metric's text made from them on any thread,
  // touching nothing the loop does. The row holding every format of a common pair grows with the
  // store.
  struct SnapshotView {
    std::unique_ptr<database::SideReaders::View> view;
    std::vector<FormatMetricAdditions::Pending> waiting;
  };
  std::unique_ptr<SnapshotView> snapshotView();
  PackagedTexts snapshotTexts(std::unique_ptr<SnapshotView> view);

  // Each row's pair and how many identifiers it lists, in stored row order.
  struct PairCount {
    core::ClassificationGenericEnum generic;
    core::ClassificationSpecificEnum specific;
    size_t count;
  };
  std::vector<PairCount> counts();

 private:
  database::Database& db_;
  std::string mode_;
};

// The metric entry of one format: its classification and its id alone.
core::FormatMetric metricEntry(const core::Classification& classification, const std::string& formatId);

}  // namespace kalvex::storage
