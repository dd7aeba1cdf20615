/*
 * Serves the assets routes and stores OCR results. The constructor wires the dependencies and an
 * OCR processor whose callbacks store results through this server and drop pending creations.
 * endpoints() builds the route table once, binding each route to a member coroutine. The read
 * routes wait for the database to open and then stream a listing built from snapshot parts, or
 * answer a single asset or a search. Deletion refuses assets whose creation is still pending and
 * turns store failures into answers.
 */
#include "server/assets/assets_internal_server.h"


#include <spdlog/spdlog.h>

#include "common/answered_failure.h"
#include "common/console_line.h"
#include "common/utf8.h"
#include "facades/content/content_errors.h"
#include "facades/content/content_file.h"
#include "server/assets/asset_answer.h"
#include "server/assets/collection_body.h"
#include "server/assets/collection_parts.h"
#include "server/assets/fuzzy_search.h"
#include "server/assets/off_loop_wait.h"
#include "server/assets/search_answer.h"
#include "server/runtime/input_limits.h"

namespace kalvex::server {

AssetsInternalServer::AssetsInternalServer(Dependencies d)
    : executor_(d.executor),
      database_(d.database),
      assetsFacade_(d.assetsFacade),
      assetFacade_(d.assetFacade),
      formatsFacade_(d.formatsFacade),
      imageAnalyses_(d.imageAnalyses),
      classification_(d.classification),
      orderedLanguages_(std::move(d.orderedLanguages)),
      imageAnalysis_(std::move(d.imageAnalysis)),
      supportDirectory_(std::move(d.supportDirectory)),
      serviceId_(std::move(d.serviceId)),
      monitoring_(std::make_unique<::ml::BigQueryMLMonitoringFacade>(d.executor)),
      inference_(d.executor),
      largeCreations_(d.executor),
      listings_(d.executor),
      stream_(d.executor, d.database, d.assetsFacade, listings_) {
  // The lambda holds its own copy of the image-analysis handle rather than this, so recognition
  // does not reach through the server.
  auto recognize = [ocr = imageAnalysis_](std::span<const uint8_t> image, const std::string& directory) {
    return ocr->extractText(image, directory);
  };
  // The store callback runs storeOcrResults on this server; the other callback erases the asset's
  // pending creation entry.
  ocrProcessor_ = std::make_unique<OCRProcessor>(
      executor_, std::move(recognize), supportDirectory_,
      [this](const OCRIsolateResponse& response) { return storeOcrResults(response); },
      [this](const std::string& asset) { pendingCreations_.erase(asset); });
}

AssetsInternalServer::~AssetsInternalServer() {
  // Destroyed in the body, before any member, because its callbacks capture this and use
  // pendingCreations_.
  ocrProcessor_.reset();
}

const std::vector<Endpoint>& AssetsInternalServer::endpoints() {
  // Built on the first call and cached, so later calls return the same vector.
  if (!endpoints_) {
    auto bind = [this](Task<Result> (AssetsInternalServer::*method)(Request&)) { return bindHandler(this, method); };
    endpoints_ = std::vector<Endpoint>{
        Endpoint::get(router, routeOf(routes, "snapshot"), bind(&AssetsInternalServer::snapshot)),
        Endpoint::get(router, routeOf(routes, "stream"),
                      webSocketHandler([this](std::shared_ptr<WebSocket> socket) { stream_.open(std::move(socket)); })),
        Endpoint::get(router, routeOf(routes, "search"), bind(&AssetsInternalServer::search)),
        Endpoint::get(router, routeOf(routes, "related"), bind(&AssetsInternalServer::related)),
        Endpoint::get(router, routeOf(routes, "recommended"), bind(&AssetsInternalServer::recommended)),
        Endpoint::get(router, routeOf(routes, "asset"), bind(&AssetsInternalServer::asset)),
        Endpoint::post(router, routeOf(routes, "create"), bind(&AssetsInternalServer::create)),
        Endpoint::post(router, routeOf(routes, "usage_search"), bind(&AssetsInternalServer::usageSearch)),
        Endpoint::post(router, routeOf(routes, "delete"), bind(&AssetsInternalServer::remove)),
    };
  }
  return *endpoints_;
}

Task<void> AssetsInternalServer::awaitBooted() {
  // A new wait starts when there is none yet or the last one failed. A failed boot is retried on
  // the next call, while a finished one is reused.
  if (!booted_ || booted_->failed()) booted_ = waitOffLoop(executor_, classification_.booted());
  co_await booted_->get();
}

std::string AssetsInternalServer::contentPath(const std::string& formatId) const {
  return storage::contentFilePath(database_.dataDirectory().string(), formatId);
}

Task<Result> AssetsInternalServer::snapshot(Request&) {
  co_await database_.waitForOpen();
  // Not built in the same expression as an await: GCC 12 destroys such a temporary (the frame) twice.
  storage::AssetsDatabaseFacade::SnapshotParts parts = co_await listingParts(assetsFacade_, listings_);
  co_return Result(listing(std::move(parts)));
}

Task<Response> AssetsInternalServer::framedListing(CollectionFrame frame) {
  co_await database_.waitForOpen();
  storage::AssetsDatabaseFacade::SnapshotParts parts = co_await listingParts(assetsFacade_, listings_);
  co_return listing(std::move(parts), std::move(frame));
}

Response AssetsInternalServer::listing(storage::AssetsDatabaseFacade::SnapshotParts parts, CollectionFrame frame,
                                       std::optional<TextCopy> copy) {
  // Each text tells whether it is plain ASCII, so the charset is known before the first piece.
  bool ascii = parts.ascii && isAscii(frame.open) && isAscii(frame.close);
  for (const auto* texts : {&frame.before, &frame.after}) {
    for (const auto& text : *texts) ascii = ascii && isAscii(text);
  }
  return Response::textStream(
      200, std::make_shared<CollectionBody>(listings_, std::move(parts), std::move(frame), std::move(copy)),
      "application/json", ascii);
}

namespace {

// The console's copy of the related answer, written from the answer's own pieces as they are made.
TextCopy relatedConsoleCopy() {
  // Every piece the listing produces is printed as well, framed by the before and after texts.
  return TextCopy{.write = [](std::string_view piece) { printPart(piece); }, .before = "RELATED INIT\n", .after = "\n"};
}

}  // namespace

Task<Result> AssetsInternalServer::related(Request&) {
  co_await database_.waitForOpen();
  storage::AssetsDatabaseFacade::SnapshotParts parts = co_await listingParts(assetsFacade_, listings_);
  // Not built in the same expression as an await: GCC 12 destroys such a temporary twice.
  co_return Result(listing(std::move(parts), CollectionFrame{}, relatedConsoleCopy()));
}

// Always answers an empty asset list.
Task<Result> AssetsInternalServer::recommended(Request&) { co_return Result(core::Assets{}); }

Task<Result> AssetsInternalServer::asset(Request& request) {
  co_await database_.waitForOpen();
  co_return co_await assetAnswer(assetFacade_, request.param("asset"), listings_);
}

Task<Result> AssetsInternalServer::remove(Request& request) {
  const std::string id = request.param("asset");
  // Checked before waiting for the database, so a pending asset is refused at once with a 500.
  if (isPending(id)) {
    co_return Result(Response::json(500, Json("Asset Deletion Failed, Because we are still in the processing of "
                                              "uploading your newly created asset please wait a few second. Then try "
                                              "again.")));
  }
  co_await database_.waitForOpen();
  bool deleted = false;
  try {
    // remove reports false when nothing was deleted, which leads to the 500 answer below.
    deleted = co_await database_.write([&] { return assetsFacade_.remove(id); });
  } catch (const std::exception& e) {
    // A busy, full or damaged store: the store's own answer, so the client knows what to do.
    rethrowIfAnswered();
    spdlog::warn("Deleting asset {} failed: {}", id, e.what());
  }
  if (!deleted) co_return Result(Response::json(500, Json("Asset Deletion Failed, likely your asset has already been deleted")));
  co_return Result(Response::json(200, Json(id)));
}

Task<Result> AssetsInternalServer::usageSearch(Request& request) {
  // Any body that is not a JSON string throws before the empty result.
  if (!request.json().is_string()) throw std::invalid_argument("The usage search takes a JSON text.");
  // Nothing is searched: the route has no answer.
  co_return Result();
}

Task<Result> AssetsInternalServer::search(Request& request) {
  const std::optional<std::string> query = queryParameter(request.query(), "query");
  // Only an absent query throws; an empty query string is still searched.
  if (!query) throw std::invalid_argument("You must pass in a query to search your assets.");
  co_await database_.waitForOpen();
  co_return Result(co_await searchAnswer(assetsFacade_, listings_, *query));
}

}  // namespace kalvex::server
