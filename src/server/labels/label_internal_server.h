// The server of one label (a tag, a website): read it, and write back its own fields.
//
// An update keeps the stored asset and format links, and marks the posted asset and format as
// updated now, in the same transaction as the label; both are read before the label is written,
// so a stale link changes nothing. A read answers 410 with the kind's "not found" message for any
// failure; an update answers 500 with its fixed message. A failure that carries its own answer (a
// busy store, a full disk, its format's damaged content file) gets that answer instead, in both.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/api/asset_api.h"
#include "core/api/format_api.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
#include "facades/format_database_facade.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

template <class Label>
class LabelInternalServer {
 public:
  static constexpr const auto& routes = Label::kRecordRoutes;

  LabelInternalServer(database::Database& database, typename Label::RecordFacade& label,
                      LoopFuture<std::shared_ptr<typename Label::Api>> labelApi,
                      LoopFuture<std::shared_ptr<core::AssetApi>> assetApi,
                      LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                      storage::FormatDatabaseFacade& formatFacade, storage::AssetDatabaseFacade& assetFacade);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // 200 with the label as stored.
  Task<Response> update(Request& request);
  // 200 with the label; 410 when it cannot be read.
  Task<Response> snapshot(Request& request);

 private:
  Task<Response> updateSteps(Request& request);

  database::Database& database_;
  typename Label::RecordFacade& label_;
  LoopFuture<std::shared_ptr<typename Label::Api>> labelApi_;
  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi_;
  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi_;
  storage::FormatDatabaseFacade& formatFacade_;
  storage::AssetDatabaseFacade& assetFacade_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
