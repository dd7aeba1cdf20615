// One format of the local API: read it, and reclassify it at a user's request. A
// reclassification is reported to the warehouse as a user correction once it is stored; a
// change from text to code also runs the language classifier over the stored content.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/asset_api.h"
#include "core/api/format_api.h"
#include "database/database.h"
#include "facades/format_database_facade.h"
#include "ml/facades/asset_classify_facade.h"
#include "ml/monitoring/big_query_ml_monitoring_facade.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

class FormatInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> routes{{
      {"register_event", "/format/usage/event"},
      {"snapshot", "/format/<format>"},
      {"reclassify", "/format/reclassify"},
  }};

  FormatInternalServer(asio::any_io_executor executor, database::Database& database,
                       storage::FormatDatabaseFacade& formatFacade, LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                       LoopFuture<std::shared_ptr<core::AssetApi>> assetApi, ml::AssetClassifyFacade& classification);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // A missing format fails the request (500).
  Task<Result> snapshot(Request& request);
  Task<Result> reclassify(Request& request);

  storage::FormatDatabaseFacade& formatFacade() { return formatFacade_; }
  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi() const { return formatApi_; }

 private:
  asio::any_io_executor executor_;
  database::Database& database_;
  storage::FormatDatabaseFacade& formatFacade_;
  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi_;
  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi_;
  ml::AssetClassifyFacade& classification_;
  std::unique_ptr<::ml::BigQueryMLMonitoringFacade> monitoring_;
  std::optional<LoopFuture<bool>> booted_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
