// One asset of the local API: read it, write back its editable fields, and change the language
// of its content ("reclassify") through the format routes of the service itself.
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
#include "facades/assets_database_facade.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"
#include "common/loop/serial_worker.h"

namespace kalvex::server {

class AssetInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> routes{{
      {"snapshot", "/asset/<asset>"},
      {"usage_rename", "/asset/usage/rename"},
      {"update", "/asset/update"},
      {"reclassify", "/asset/reclassify"},
  }};

  AssetInternalServer(database::Database& database, storage::AssetDatabaseFacade& assetFacade,
                      LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                      LoopFuture<std::shared_ptr<core::AssetApi>> assetApi);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // 410 "Asset was not found." for an unknown asset.
  Task<Result> snapshot(Request& request);
  Task<Result> update(Request& request);
  // Reclassifies the ORIGINAL format, then the preview's base format, then stamps the asset.
  Task<Result> reclassify(Request& request);

  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi() const { return assetApi_; }

 private:
  database::Database& database_;
  storage::AssetDatabaseFacade& assetFacade_;
  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi_;
  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi_;
  std::optional<std::vector<Endpoint>> endpoints_;
  // Reads and writes a large asset's contents for its answer, off the loop; made with the first
  // answer, on the loop's executor.
  std::optional<SerialWorker> worker_;
};

}  // namespace kalvex::server
