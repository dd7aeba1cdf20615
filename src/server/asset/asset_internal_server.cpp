/*
 * Serves one asset over three routes. `snapshot` builds its answer through `assetAnswer` on a
 * worker made at first use. `update` checks the name and description against the stored row, then
 * writes. `reclassify` asks the format API to reclassify the original format and then the
 * preview's base format, one after the other. Only after that does it stamp the stored asset with
 * the same time inside a write.
 */
#include "server/asset/asset_internal_server.h"

#include "core/model/asset_reclassification.h"
#include "core/model/format_reclassification.h"
#include "server/assets/asset_answer.h"
#include "server/runtime/text_bounds.h"

namespace kalvex::server {

AssetInternalServer::AssetInternalServer(database::Database& database, storage::AssetDatabaseFacade& assetFacade,
                                         LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                                         LoopFuture<std::shared_ptr<core::AssetApi>> assetApi)
    : database_(database), assetFacade_(assetFacade), formatApi_(std::move(formatApi)), assetApi_(std::move(assetApi)) {}

const std::vector<Endpoint>& AssetInternalServer::endpoints() {
  if (!endpoints_) {
    endpoints_ = std::vector<Endpoint>{
        Endpoint::get(router, routeOf(routes, "snapshot"), bindHandler(this, &AssetInternalServer::snapshot)),
        Endpoint::post(router, routeOf(routes, "reclassify"), bindHandler(this, &AssetInternalServer::reclassify)),
        Endpoint::post(router, routeOf(routes, "update"), bindHandler(this, &AssetInternalServer::update)),
    };
  }
  return *endpoints_;
}

Task<Result> AssetInternalServer::snapshot(Request& request) {
  co_await database_.waitForOpen();
  // The worker is created on the first snapshot with this coroutine's executor, and every later
  // snapshot reuses it.
  if (!worker_) worker_.emplace(co_await asio::this_coro::executor);
  co_return co_await assetAnswer(assetFacade_, request.param("asset"), *worker_);
}

Task<Result> AssetInternalServer::update(Request& request) {
  const core::Asset asset = record::fromJson<core::Asset>(request.json());
  co_await database_.waitForOpen();
  // Only the name and description are checked against bounds, with the row kept under the asset's
  // id.
  requireAssetTextsWithinBounds(asset.name, asset.description, keptRow<database::MoorAsset>(database_, *asset.id));
  const core::Asset stored = co_await database_.write([&] { return assetFacade_.update(asset); });
  co_return Result(stored);
}

Task<Result> AssetInternalServer::reclassify(Request& request) {
  const core::AssetReclassification body = record::fromJson<core::AssetReclassification>(request.json());
  // The format API is awaited before the database. A failure while reclassifying leaves the asset
  // row unstamped.
  std::shared_ptr<core::FormatApi> formats = co_await formatApi_.get();
  // One timestamp is shared by both formats and the asset, so all three carry the same `updated`
  // value.
  const core::GroupedTimestamp now{.value = DateTime::now()};
  const core::Asset& asset = *body.asset;
  // For a fragment both are the same format, which is then reclassified twice.
  const std::vector<std::string> formatIds{*asset.original->id, *asset.preview->base->id};
  for (const std::string& formatId : formatIds) {
    // Each format is read fresh from the format API and given the new `updated` time before its
    // reclassification.
    core::Format format = co_await formats->formatSnapshot(formatId);
    format.updated = now;
    // Arguments are built before the co_await: GCC 12 mishandles class temporaries inside it.
    core::FormatReclassification change{.ext = *body.ext, .format = format};
    // The returned format is discarded; only completion matters before the next format or the
    // asset stamp.
    core::Format reclassified = co_await formats->formatReclassify(std::move(change));
    (void)reclassified;
  }
  co_await database_.waitForOpen();
  const core::Asset updated = co_await database_.write([&] {
    // The asset is read again inside the write rather than taken from the body, so only its
    // `updated` field changes.
    core::Asset stored = assetFacade_.snapshot(*asset.id);
    stored.updated = now;
    return assetFacade_.update(stored);
  });
  co_return Result(updated);
}

}  // namespace kalvex::server
