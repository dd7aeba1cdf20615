/*
 * Serves format metrics on two routes. The first returns the full list, made off the loop by
 * listings_ when listedOffLoop gives an answer, and otherwise from metrics_.snapshot() on the
 * loop. The second returns code languages ordered by how many identifiers each classification pair
 * holds. The orderedLanguages overloads feed each other: stored metrics or facade counts become
 * PairCount entries, which are sorted and then filtered.
 */
#include "server/metrics/metrics_internal_server.h"

#include <algorithm>

#include "server/assets/off_loop_list.h"

namespace kalvex::server {

MetricsInternalServer::MetricsInternalServer(database::Database& database,
                                             storage::FormatMetricsDatabaseFacade& metrics)
    : database_(database), metrics_(metrics), listings_(database.loop().get_executor()) {}

// The endpoints are built on the first call and cached in endpoints_.
const std::vector<Endpoint>& MetricsInternalServer::endpoints() {
  if (!endpoints_) {
    endpoints_ = std::vector<Endpoint>{
        Endpoint::get(router, routeOf(routes, "formats_snapshot"), bindHandler(this, &MetricsInternalServer::snapshot)),
        Endpoint::get(router, routeOf(routes, "formats_metrics_ordered"),
                      bindHandler(this, &MetricsInternalServer::formatMetricsOrdered)),
    };
  }
  return *endpoints_;
}

Task<Result> MetricsInternalServer::snapshot(Request&) {
  // Both handlers wait for the database to open before reading metrics.
  co_await database_.waitForOpen();
  std::optional<Response> offLoop = co_await listedOffLoop(listings_, listingViews_, metrics_);
  if (offLoop) co_return Result(std::move(*offLoop));
  co_return Result(core::FormatsMetrics{.iterable = metrics_.snapshot()});
}

Task<core::OrderedMetrics> MetricsInternalServer::formatMetricsOrdered(Request&) {
  co_await database_.waitForOpen();
  co_return core::OrderedMetrics{.ordered = orderedLanguages()};
}

std::vector<std::string> MetricsInternalServer::orderedLanguages() { return orderedLanguages(metrics_.counts()); }

std::vector<std::string> MetricsInternalServer::orderedLanguages(const std::vector<core::FormatMetric>& metrics) {
  std::vector<storage::FormatMetricsDatabaseFacade::PairCount> counts;
  // Each metric's count is the size of its identifiers list.
  for (const auto& m : metrics) counts.push_back({*m.generic, *m.specific, m.identifiers->size()});
  return orderedLanguages(std::move(counts));
}

std::vector<std::string> MetricsInternalServer::orderedLanguages(
    std::vector<storage::FormatMetricsDatabaseFacade::PairCount> counts) {
  // Stable, so pairs with equal counts keep their stored order.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  std::vector<std::string> ordered;
  for (const auto& pair : counts) {
    // Only CODE pairs are kept, and they keep their sorted order.
    if (pair.generic == core::ClassificationGenericEnum::CODE) ordered.emplace_back(record::wireOf(pair.specific));
  }
  return ordered;
}

}  // namespace kalvex::server
