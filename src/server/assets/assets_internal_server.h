// The assets collection of the local API: listing, one asset, deletion, search, creation of new
// assets (text classified on the device, images read by OCR later) and a websocket that pushes
// the whole collection to one client on every change.
//
// Creation writes each new format's content file (gzip) before the rows; a creation that fails
// afterwards leaves no content file behind. Image assets answer at once: their text is read by
// the OCR worker, and its two text formats and image analysis are added to the asset as it is
// when the result arrives.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/metrics_api.h"
#include "core/model/asset.h"
#include "core/model/assets.h"
#include "core/model/code_analysis.h"
#include "core/model/format.h"
#include "core/model/searched_assets.h"
#include "core/model/seeded_asset_tag.h"
#include "core/model/seeded_asset_website.h"
#include "core/model/transferable_bytes.h"
#include "core/model/transferable_string.h"
#include "database/database.h"
#include "facades/analysis_facades.h"
#include "facades/assets_database_facade.h"
#include "facades/formats_database_facade.h"
#include "ml/facades/asset_classify_facade.h"
#include "ml/monitoring/big_query_ml_monitoring_facade.h"
#include "ml/ocr/image_analysis_facade.h"
#include "server/assets/asset_packaging.h"
#include "server/assets/assets_stream.h"
#include "server/assets/collection_body.h"
#include "server/assets/ocr_processor.h"
#include "server/runtime/endpoint.h"
#include "server/http/websocket.h"
#include "common/loop/loop_future.h"
#include "common/loop/serial_worker.h"

namespace kalvex::server {

// The content taken out of a seeded fragment or file: its bytes, held once, and whether they are
// its text (valid UTF-8).
struct Extraction {
  std::string content;
  bool text = false;
  std::optional<int64_t> size;  // the byte count of content given as bytes
};

// What the classification of new text decides.
struct MLClassificationReturnable {
  core::Ext ext;
  std::string name;
  std::string description;
  core::Classification classification;
  core::CodeAnalysis analysis;
};

class AssetsInternalServer {
 public:
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> routes{{
      {"snapshot", "/assets"},
      {"stream", "/assets/stream"},
      {"create", "/assets/create"},
      {"search", "/assets/search"},
      {"related", "/assets/related"},
      {"recommended", "/assets/recommended"},
      {"asset", "/assets/<asset>"},
      {"usage_create", "/assets/usage/create"},
      {"usage_delete", "/assets/usage/delete"},
      {"usage_search", "/assets/usage/search"},
      {"delete", "/assets/<asset>/delete"},
  }};

  static constexpr std::string_view kDefaultDescription = "A bit of unknown code";
  // Creation bodies from this size on are read, compressed and answered off the loop; smaller
  // ones take less time there than the hand-over to another thread and back.
  static constexpr size_t kLargeCreationBytes = 512 * 1024;

  struct Dependencies {
    asio::any_io_executor executor;
    database::Database& database;
    storage::AssetsDatabaseFacade& assetsFacade;
    storage::AssetDatabaseFacade& assetFacade;
    storage::FormatsDatabaseFacade& formatsFacade;
    storage::ImageAnalysesDatabaseFacade& imageAnalyses;
    ml::AssetClassifyFacade& classification;
    // The user's code languages, most saved first: the list GET "/metrics/formats/ordered"
    // answers, read in the process (the call over the loopback cost a code creation more than
    // its models). A failure gives the empty list.
    std::function<std::vector<std::string>()> orderedLanguages;
    std::shared_ptr<const ::ml::ImageAnalysisFacade> imageAnalysis;
    LoopFuture<std::string> supportDirectory;
    LoopFuture<std::string> serviceId;
  };

  explicit AssetsInternalServer(Dependencies dependencies);
  AssetsInternalServer(const AssetsInternalServer&) = delete;
  AssetsInternalServer& operator=(const AssetsInternalServer&) = delete;
  ~AssetsInternalServer();

  Router router;
  const std::vector<Endpoint>& endpoints();

  // ---- routes ----
  Task<Result> snapshot(Request& request);
  Task<Result> search(Request& request);
  Task<Result> related(Request& request);
  Task<Result> recommended(Request& request);
  Task<Result> asset(Request& request);
  Task<Result> create(Request& request);
  Task<Result> usageSearch(Request& request);
  Task<Result> remove(Request& request);
  // The collection's text inside `frame`, another answer's (a connector's snapshot), made and
  // written as GET "/assets" is.
  Task<Response> framedListing(CollectionFrame frame);
  // Whether changes are being followed for a stream client (only while one is connected).
  bool followsChanges() const { return stream_.followsChanges(); }
  // How many assets' deflated pieces the stream has made for its current client.
  uint64_t deflatedPiecesMade() const { return stream_.deflatedPiecesMade(); }

  // ---- creation steps (also used by tests) ----
  // `taken`: the raw content (byte list or string) when it was taken out of the body before the
  // seed was read (the seed's raw is then empty).
  static Extraction extract(const std::optional<core::TransferableBytes>& bytes,
                            const std::optional<core::TransferableString>& string,
                            std::optional<std::string> taken = std::nullopt);
  static std::vector<uint8_t> compressSnippet(std::string_view content);
  // `content` is shared, not copied: it is the creation's one copy of the text.
  Task<MLClassificationReturnable> classify(std::shared_ptr<const std::string> content, std::string applicationName,
                                            std::string assetId, core::Analysis analysis);

  // Completes when the image's OCR has been handled (true: its results were stored).
  LoopFuture<bool> processImage(const std::string& assetId, std::vector<uint8_t> bytes, core::Ext ext);
  bool isPending(const std::string& assetId) const { return pendingCreations_.count(assetId) > 0; }

  // Queues again the images stored without their text recognition; how many.
  size_t requeuePendingOcr();

 private:
  Task<void> awaitBooted();
  std::string contentPath(const std::string& formatId) const;
  Task<void> storeOcrResults(const OCRIsolateResponse& response);
  struct OcrRows {
    core::Application application;
    std::string creator;
    core::FlattenedAsset owner;
    std::string analysisId, rawId, hocrId, rawText, hocrText;
    core::GroupedTimestamp timestamp;
  };
  // The two text formats with their files, the image analysis and the preview overlay, together.
  Task<void> storeOcrRows(const OcrRows& rows);
  core::Format createFormat(const core::Application& application, const core::ByteDescriptor& size,
                            const core::Classification& classification, const std::string& creator,
                            const core::FlattenedAsset& asset, const std::string& id, const std::string& text,
                            const core::GroupedTimestamp& timestamp);
  // The answer of GET "/assets": the collection's text written while it is put together; with
  // `copy`, also written there from the same pieces.
  Response listing(storage::AssetsDatabaseFacade::SnapshotParts parts, CollectionFrame frame = {},
                   std::optional<TextCopy> copy = std::nullopt);

  asio::any_io_executor executor_;
  database::Database& database_;
  storage::AssetsDatabaseFacade& assetsFacade_;
  storage::AssetDatabaseFacade& assetFacade_;
  storage::FormatsDatabaseFacade& formatsFacade_;
  storage::ImageAnalysesDatabaseFacade& imageAnalyses_;
  ml::AssetClassifyFacade& classification_;
  std::function<std::vector<std::string>()> orderedLanguages_;
  std::shared_ptr<const ::ml::ImageAnalysisFacade> imageAnalysis_;
  LoopFuture<std::string> supportDirectory_;
  LoopFuture<std::string> serviceId_;
  std::unique_ptr<::ml::BigQueryMLMonitoringFacade> monitoring_;
  std::optional<LoopFuture<bool>> booted_;
  std::map<std::string, LoopFuture<core::Asset>> pendingCreations_;
  std::optional<std::vector<Endpoint>> endpoints_;
  // Runs the classification models of new text, one text at a time, off the loop.
  SerialWorker inference_;
  // Reads the bodies of large creations, compresses their content and writes their answers, off
  // the loop.
  SerialWorker largeCreations_;
  // Puts the collection's text together for listings and the stream, off the loop.
  SerialWorker listings_;
  // "/assets/stream"; it shares the listings' worker.
  AssetsStream stream_;
  // Declared last, so destroyed first: its worker stops before the members it reaches go.
  std::unique_ptr<OCRProcessor> ocrProcessor_;
};

}  // namespace kalvex::server
