// The assets, asset and format servers on a real store in a fresh temporary data directory,
// served by a real runtime (the service's middlewares) on an ephemeral loopback port, with the
// real classification models and loopback clients pointed at that port.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/api/loopback_api_client.h"
#include "database/content_files.h"
#include "database/database.h"
#include "database/uuid.h"
#include "facades/analysis_facades.h"
#include "facades/application_facades.h"
#include "facades/assets_database_facade.h"
#include "facades/format_database_facade.h"
#include "facades/formats_database_facade.h"
#include "facades/package/package.h"
#include "facades/secrets/sealing_key.h"
#include "ml/facades/asset_classify_facade.h"
#include "ml/native_library.h"
#include "server/asset/asset_internal_server.h"
#include "server/assets/assets_internal_server.h"
#include "server/format/format_internal_server.h"
#include "server/runtime/pipeline.h"
#include "server/assets/packaged_asset.h"
#include "server/runtime/runtime.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "server/support/served_store.h"

namespace kalvex::server::testing {

class AssetsService {
 public:
  // `checkpoints`: when the store's log is copied back into its file; `writeLock`: how long a
  // write waits for another program's lock on the store; `recognitionHeld`: the text recognition
  // of images starts only at releaseRecognition() (it waits for the support directory); `bundle`:
  // where the classification models are read from (the repository's own by default).
  explicit AssetsService(database::Checkpointer::Limits checkpoints = {}, database::WriteLock::Limits writeLock = {},
                         bool recognitionHeld = false,
                         std::filesystem::path bundle = std::filesystem::path(KALVEX_TEST_DATA) / ".." / "..")
      : checkpoints_(checkpoints), writeLock_(writeLock), bundle_(std::move(bundle)) {
    data_ = freshDataDirectory("kalvex-assets-");
    if (!recognitionHeld) supportDirectory_.setValue((data_ / "support").string());
    ::ml::setNativeLibraryAnchor(KALVEX_BINARY_DIR);  // the real libOCR in <build>/bin
    port_ = listenOn(loop_, [this] { build(); }, listener_);
    loop_.call([this] {
      transport_ = core::makeLoopbackApiClient(static_cast<uint16_t>(port_));
      formatApi_.setValue(std::make_shared<core::FormatApi>(*transport_));
      assetApi_.setValue(std::make_shared<core::AssetApi>(*transport_));
      return 0;
    });
  }

  ~AssetsService() {
    loop_.call([this] {
      listener_.reset();
      assets.reset();
      asset.reset();
      format.reset();
      return 0;
    });
    loop_.call([this] {
      database_.reset();
      return 0;
    });
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  void releaseRecognition() {
    loop_.call([this] {
      supportDirectory_.setValue((data_ / "support").string());
      return 0;
    });
  }

  unsigned port() const { return port_; }
  database::Database& database() { return *database_; }
  storage::AssetsDatabaseFacade& assetsFacade() { return *assetsFacade_; }
  LoopThread& loop() { return loop_; }
  const std::filesystem::path& data() const { return data_; }
  std::filesystem::path contentFile(const std::string& formatId) const {
    return data_ / "Kalvex" / "Formats" / (formatId + ".trovel");
  }

  HttpResult call(const std::string& method, const std::string& target,
                  const std::string& body = "") {
    return httpCall(port_, method, target,
                    body.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Content-Type: application/json"},
                    body);
  }

  // The bare work of one creation, on the loop: gzip of each format's text into its content
  // file, then the rows.
  void storeDirectly(const core::Asset& stored) { storeAllDirectly({stored}); }
  // The same for many assets in one transaction: one commit instead of one per asset.
  void storeAllDirectly(const std::vector<core::Asset>& assets) { storeAssetsDirectly(*database_, *assetsFacade_, assets); }

  // The JSON of the whole collection as packaging every asset by itself gives it, read row by
  // row: what GET "/assets" answered before it was made faster.
  std::string collectionPackagedOneByOne() { return dumpJson(record::toJson(collectionRecords())); }
  core::Assets collectionRecords() {
    return loop_.call([this] {
      core::Assets all;
      for (const auto& row : database_->allAssets()) all.iterable->push_back(storage::Package::asset(row, *database_, "LOCAL"));
      std::reverse(all.iterable->begin(), all.iterable->end());
      return all;
    });
  }

  // The user's saved languages that a classification ranks with; called on the loop. No metrics
  // server here: the list is empty, as when the metrics cannot be read.
  std::function<std::vector<std::string>()> savedLanguages = [] { return std::vector<std::string>{}; };
  std::unique_ptr<AssetsInternalServer> assets;
  std::unique_ptr<AssetInternalServer> asset;
  std::unique_ptr<FormatInternalServer> format;

 private:
  void build() {
    database_ = testStore(loop_.io(), data_, keys_, checkpoints_, writeLock_);
    const std::string mode = "LOCAL";
    // The creating application is registered first, as clients do.
    database_->open();
    storage::ApplicationsDatabaseFacade(*database_, mode)
        .registerApplication(core::Application{.id = "app-1",
                                               .name = core::ApplicationNameEnum::VS_CODE,
                                               .version = "1.0.0",
                                               .platform = core::PlatformEnum::LINUX,
                                               .onboarded = true,
                                               .privacy = core::PrivacyEnum::OPEN});
    assetsFacade_ = std::make_unique<storage::AssetsDatabaseFacade>(*database_, mode);
    assetFacade_ = std::make_unique<storage::AssetDatabaseFacade>(*database_, mode);
    formatsFacade_ = std::make_unique<storage::FormatsDatabaseFacade>(*database_, mode);
    formatFacade_ = std::make_unique<storage::FormatDatabaseFacade>(*database_, mode);
    imageAnalyses_ = std::make_unique<storage::ImageAnalysesDatabaseFacade>(*database_, mode);
    classification_ = ml::AssetClassifyFacade::fromBundle(bundle_);
    assets = std::make_unique<AssetsInternalServer>(AssetsInternalServer::Dependencies{
        .executor = loop_.executor(),
        .database = *database_,
        .assetsFacade = *assetsFacade_,
        .assetFacade = *assetFacade_,
        .formatsFacade = *formatsFacade_,
        .imageAnalyses = *imageAnalyses_,
        .classification = *classification_,
        .orderedLanguages = [this] { return savedLanguages(); },
        .imageAnalysis = std::make_shared<const ::ml::ImageAnalysisFacade>(),
        .supportDirectory = supportDirectory_,
        .serviceId = LoopFuture<std::string>::ready("service-id-1"),
    });
    asset = std::make_unique<AssetInternalServer>(*database_, *assetFacade_, formatApi_, assetApi_);
    format = std::make_unique<FormatInternalServer>(loop_.executor(), *database_, *formatFacade_,
                                                    formatApi_, assetApi_, *classification_);
    listener_ = serviceListener(loop_.executor(), {mount(*assets), mount(*asset), mount(*format)});
  }

  database::Checkpointer::Limits checkpoints_;
  database::WriteLock::Limits writeLock_;
  std::filesystem::path bundle_;
  std::filesystem::path data_;
  LoopFuture<std::string> supportDirectory_;
  LoopThread loop_;
  storage::MemoryKeyStore keys_;
  std::unique_ptr<database::Database> database_;
  std::unique_ptr<storage::AssetsDatabaseFacade> assetsFacade_;
  std::unique_ptr<storage::AssetDatabaseFacade> assetFacade_;
  std::unique_ptr<storage::FormatsDatabaseFacade> formatsFacade_;
  std::unique_ptr<storage::FormatDatabaseFacade> formatFacade_;
  std::unique_ptr<storage::ImageAnalysesDatabaseFacade> imageAnalyses_;
  std::unique_ptr<ml::AssetClassifyFacade> classification_;
  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi_;
  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi_;
  std::unique_ptr<core::LoopbackApiClient> transport_;
  std::unique_ptr<RuntimeListener> listener_;
  unsigned port_ = 0;
};

}  // namespace kalvex::server::testing
