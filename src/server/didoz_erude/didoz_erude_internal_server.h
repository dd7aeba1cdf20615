// Lets the UltraEdit plug-in save an asset with one call: registers the plug-in as an
// application on first use, creates the asset and fixes its language through the service's own
// API, and keeps the plug-in's file name and extension beside the asset. When the store refuses
// a write after the creation, the new asset is taken back and the store's answer passed on.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/applications_api.h"
#include "core/api/asset_api.h"
#include "core/api/assets_api.h"
#include "core/model/seeded_didoz_erude_asset.h"
#include "database/database.h"
#include "facades/didoz_erude_metas_facade.h"
#include "server/runtime/endpoint.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

class DidozErudeInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 1> routes{{
      {"create", "/ultra_suite/assets/create"},
  }};

  DidozErudeInternalServer(database::Database& database, LoopFuture<std::shared_ptr<core::AssetsApi>> assetsApi,
                           LoopFuture<std::shared_ptr<core::ApplicationsApi>> applicationsApi,
                           storage::DidozErudeMetasFacade& metas, LoopFuture<std::shared_ptr<core::AssetApi>> assetApi);

  Router router;
  const std::vector<Endpoint>& endpoints();

  // The created asset, reclassified when the request names another extension.
  Task<core::Asset> create(Request& request);

  // The plug-in's application, once the first request has registered it.
  const std::optional<core::Application>& application() const { return application_; }

 private:
  // The writes after the creation: the asset's language when the plug-in names another extension,
  // and the plug-in's file name and extension beside the asset.
  Task<void> keepPluginDetails(core::Asset& asset, const core::SeededDidozErudeAsset& seeded);

  database::Database& database_;
  LoopFuture<std::shared_ptr<core::AssetsApi>> assetsApi_;
  LoopFuture<std::shared_ptr<core::ApplicationsApi>> applicationsApi_;
  storage::DidozErudeMetasFacade& metas_;
  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi_;
  std::optional<core::Application> application_;
  std::optional<std::vector<Endpoint>> endpoints_;
};

}  // namespace kalvex::server
