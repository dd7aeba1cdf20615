// The collection server of one kind of label (tags, websites): create, delete and list.
//
// A label belongs to one asset and optionally one of its formats. Every write marks that asset
// and format as updated now, in the same transaction as the label: the label and both marks are
// stored together or not at all. Reads of the asset and format (through the service's own
// routes) come before anything is written, so a missing one changes nothing.
// Each handler answers its own failure: a fixed message as a JSON text, status 500; a failure
// with an answer of its own (a busy store, a full disk, a damaged content file) keeps it.
//
// `Label` names the kind: its records, facades, loopback client, routes and messages (see
// server/tags/tag_label.h).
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
#include "common/loop/loop_gate.h"
#include "common/loop/serial_worker.h"

namespace kalvex::server {

template <class Label>
class LabelsInternalServer {
 public:
  static constexpr const auto& routes = Label::kCollectionRoutes;

  LabelsInternalServer(database::Database& database, typename Label::CollectionFacade& labels,
                       LoopFuture<std::shared_ptr<core::AssetApi>> assetApi,
                       LoopFuture<std::shared_ptr<typename Label::Api>> labelApi,
                       LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                       storage::FormatDatabaseFacade& formatFacade, storage::AssetDatabaseFacade& assetFacade,
                       storage::AssetsDatabaseFacade& collection);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // 200 with the stored label.
  Task<Response> create(Request& request);
  // 204 without a body.
  Task<Response> remove(Request& request);
  // 200 with every label: cut out of the assets' kept texts off the loop and written in pieces,
  // unless the loop must make it (few labels, or no view of the store: HeldRecords::view).
  Task<Response> snapshot(Request& request);

 private:
  Task<Response> createSteps(Request& request);
  Task<Response> removeSteps(Request& request);
  Task<Response> listing();

  database::Database& database_;
  typename Label::CollectionFacade& labels_;
  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi_;
  LoopFuture<std::shared_ptr<typename Label::Api>> labelApi_;
  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi_;
  storage::FormatDatabaseFacade& formatFacade_;
  storage::AssetDatabaseFacade& assetFacade_;
  storage::AssetsDatabaseFacade& collection_;  // whose kept texts hold every label
  SerialWorker listings_;  // makes the lists
  LoopGate listingViews_{1};  // a view of the store for the list it makes next
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
