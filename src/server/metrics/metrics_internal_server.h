// The format metrics: for each classification pair, the formats so classified, and the
// programming languages the user saves most, most first (the language classifier's context).
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/formats_metrics.h"
#include "core/model/ordered_metrics.h"
#include "common/loop/loop_gate.h"
#include "common/loop/serial_worker.h"
#include "database/database.h"
#include "facades/format_metrics_database_facade.h"
#include "server/runtime/endpoint.h"

namespace kalvex::server {

class MetricsInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> routes{{
      {"formats_snapshot", "/metrics/formats"},
      {"formats_metrics_ordered", "/metrics/formats/ordered"},
  }};

  MetricsInternalServer(database::Database& database, storage::FormatMetricsDatabaseFacade& metrics);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // Every metric in stored row order, made off the loop.
  Task<Result> snapshot(Request& request);
  // The specific classifications of code metrics, by identifier count, largest first.
  Task<core::OrderedMetrics> formatMetricsOrdered(Request& request);
  // What formatMetricsOrdered answers, for the creation's classification in the same process.
  std::vector<std::string> orderedLanguages();

  // The ordering itself, on a list already read.
  static std::vector<std::string> orderedLanguages(const std::vector<core::FormatMetric>& metrics);
  static std::vector<std::string> orderedLanguages(std::vector<storage::FormatMetricsDatabaseFacade::PairCount> counts);

 private:
  database::Database& database_;
  storage::FormatMetricsDatabaseFacade& metrics_;
  std::optional<std::vector<Endpoint>> endpoints_;
  SerialWorker listings_;  // makes the metrics' answer
  LoopGate listingViews_{1};  // a view of the store for the answer it makes next
};

}  // namespace kalvex::server
