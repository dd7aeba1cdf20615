/*
 * Serves the UltraEdit plug-in's create route. Each request parses the seeded asset, checks its
 * texts and file metadata, registers the plug-in on the first request, and creates the asset
 * through the assets API. keepPluginDetails then reclassifies the asset if needed and stores the
 * plug-in's metadata row, and takeBackIfRefused wraps those writes. application_ is shared by all
 * requests.
 */
#include "server/didoz_erude/didoz_erude_internal_server.h"

#include <stdexcept>

#include "core/model/asset_reclassification.h"
#include "core/model/seed.h"
#include "core/model/seeded_didoz_erude_asset.h"
#include "database/uuid.h"
#include "server/assets/asset_take_back.h"
#include "server/runtime/text_bounds.h"

namespace kalvex::server {

namespace {

// Each call makes a new random id; only the first registered result is kept in application_.
core::Application pluginApplication() {
  return core::Application{.id = database::randomUuidV4(),
                           .name = core::ApplicationNameEnum::ULTRA_EDIT,
                           .version = "UNKNOWN",
                           .platform = core::PlatformEnum::WINDOWS,
                           .onboarded = false,
                           .privacy = core::PrivacyEnum::OPEN};
}

}  // namespace

DidozErudeInternalServer::DidozErudeInternalServer(database::Database& database,
                                                   LoopFuture<std::shared_ptr<core::AssetsApi>> assetsApi,
                                                   LoopFuture<std::shared_ptr<core::ApplicationsApi>> applicationsApi,
                                                   storage::DidozErudeMetasFacade& metas,
                                                   LoopFuture<std::shared_ptr<core::AssetApi>> assetApi)
    : database_(database),
      assetsApi_(std::move(assetsApi)),
      applicationsApi_(std::move(applicationsApi)),
      metas_(metas),
      assetApi_(std::move(assetApi)) {}

const std::vector<Endpoint>& DidozErudeInternalServer::endpoints() {
  // Built on the first call and cached, so the endpoints are created only once and every caller
  // gets the same vector.
  if (!endpoints_) {
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "create"), bindHandler(this, &DidozErudeInternalServer::create)),
    };
  }
  return *endpoints_;
}

Task<core::Asset> DidozErudeInternalServer::create(Request& request) {
  // Both APIs are awaited before the body is parsed, so a request waits for them even if its body
  // is then refused.
  std::shared_ptr<core::AssetsApi> assets = co_await assetsApi_.get();
  std::shared_ptr<core::ApplicationsApi> applications = co_await applicationsApi_.get();
  const auto seeded = record::fromJson<core::SeededDidozErudeAsset>(request.json());
  // Refused here, before the plug-in is registered, rather than by the creation it leads to.
  requireAssetTextsWithinBounds(seeded.name, seeded.description);
  // Only a file carries metadata to check; a fragment passes here unchecked.
  if (seeded.format->file) requireWithinBounds(seeded.format->file->metadata);

  if (!application_) {
    core::Application candidate = pluginApplication();
    core::Application registered = co_await applications->applicationsRegister(std::move(candidate));
    // Another request may have registered meanwhile; the first one kept wins.
    if (!application_) application_ = std::move(registered);
  }
  const core::SeededFormat& format = *seeded.format;
  if (!application_) {
    throw std::runtime_error("Could not Register an Asset From UE because the Application was null.");
  }
  // These format checks run after registration, so an invalid first request still registers the
  // plug-in. Exactly one of file and fragment must be set.
  if (!format.file && !format.fragment) {
    throw std::invalid_argument(
        "Could not Register an Asset From UE because the file and fragment were both null. Please define A SINGLE "
        "file or fragment.");
  }
  if (format.file && format.fragment) {
    throw std::invalid_argument(
        "Could not Register an Asset From UE because the file and fragment were both defined. Please define A "
        "SINGLE file or fragment.");
  }

  // Only the name and description go into the seed; the plug-in's extension is applied afterwards
  // by keepPluginDetails.
  core::Seed seed{
      .asset = core::SeededAsset{.metadata = core::SeededAssetMetadata{.description = seeded.description,
                                                                        .name = seeded.name},
                                 .application = *application_,
                                 .format = core::SeededFormat{.file = format.file, .fragment = format.fragment}},
      .type = core::SeedTypeEnum::ASSET};
  core::Asset asset = co_await assets->assetsCreateNewAsset(std::move(seed));

  // The writes after the creation are separate ones: when the store refuses one of them, the new
  // asset is taken back, so that the failure answered leaves the store as it was and the
  // plug-in's retry makes one asset, not two.
  co_await takeBackIfRefused(*assets, *asset.id, "UltraEdit", keepPluginDetails(asset, seeded));
  // This may be the reclassified asset, since keepPluginDetails replaces it through its reference
  // parameter.
  co_return asset;
}

Task<void> DidozErudeInternalServer::keepPluginDetails(core::Asset& asset, const core::SeededDidozErudeAsset& seeded) {
  if (seeded.ext) {
    const auto& original = asset.original->reference;
    // Reclassifies when the original names no format or its ext differs. For example, seeded ext
    // py over an original txt is reclassified; py over py is skipped.
    if (!original || (*original)->ext != seeded.ext) {
      std::shared_ptr<core::AssetApi> assetApi = co_await assetApi_.get();
      core::AssetReclassification change{.ext = *seeded.ext, .asset = asset};
      core::Asset reclassified = co_await assetApi->assetReclassify(std::move(change));
      asset = std::move(reclassified);
    }
  }
  // The metadata row is written even when no ext was given; meta.ext is then empty.
  co_await database_.waitForOpen();
  const core::DidozErudeMetadata meta{.ext = seeded.ext, .name = seeded.name};
  // Keyed by the asset's id; the metadata facade only receives the extension and name.
  co_await database_.write([&] { metas_.create(meta, *asset.id); });
}

}  // namespace kalvex::server
