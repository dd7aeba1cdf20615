#include "server/assets/assets_internal_server.h"

// GCC 12 reports a false mismatched new/delete on some Asio coroutine frames (their allocator
// pairs its own operator new and delete).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <iostream>

#include <spdlog/spdlog.h>

#include "facades/content/content_file.h"
#include "server/assets/fuzzy_search.h"
#include "server/assets/off_loop_wait.h"

namespace kalvex::server {

AssetsInternalServer::AssetsInternalServer(Dependencies d)
    : executor_(d.executor),
      database_(d.database),
      assetsFacade_(d.assetsFacade),
      assetFacade_(d.assetFacade),
      formatsFacade_(d.formatsFacade),
      imageAnalyses_(d.imageAnalyses),
      classification_(d.classification),
      metricsApi_(std::move(d.metricsApi)),
      imageAnalysis_(std::move(d.imageAnalysis)),
      supportDirectory_(std::move(d.supportDirectory)),
      serviceId_(std::move(d.serviceId)),
      monitoring_(std::make_unique<::ml::BigQueryMLMonitoringFacade>(d.executor)) {
  auto recognize = [ocr = imageAnalysis_](std::span<const uint8_t> image, const std::string& directory) {
    return ocr->extractText(image, directory);
  };
  ocrProcessor_ = std::make_unique<OCRProcessor>(
      executor_, std::move(recognize), supportDirectory_,
      [this](const OCRIsolateResponse& response) { return storeOcrResults(response); },
      [this](const std::string& asset) { pendingCreations_.erase(asset); });
}

AssetsInternalServer::~AssetsInternalServer() {
  ocrProcessor_.reset();
  subscription_.cancel();
}

const std::vector<Endpoint>& AssetsInternalServer::endpoints() {
  if (!endpoints_) {
    auto bind = [this](Task<Result> (AssetsInternalServer::*method)(Request&)) { return bindHandler(this, method); };
    endpoints_ = std::vector<Endpoint>{
        Endpoint::get(router, routeOf(routes, "snapshot"), bind(&AssetsInternalServer::snapshot)),
        Endpoint::get(router, routeOf(routes, "stream"),
                      webSocketHandler([this](std::shared_ptr<WebSocket> socket) { openStream(std::move(socket)); })),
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
  if (!booted_) booted_ = waitOffLoop(executor_, classification_.booted());
  co_await booted_->get();
}

std::string AssetsInternalServer::contentPath(const std::string& formatId) const {
  return storage::contentFilePath(database_.dataDirectory().string(), formatId);
}

Task<Result> AssetsInternalServer::snapshot(Request&) {
  co_await database_.waitForOpen();
  core::Assets assets = assetsFacade_.snapshot();
  co_return Result(assets);
}

Task<Result> AssetsInternalServer::related(Request&) {
  co_await database_.waitForOpen();
  core::Assets assets = assetsFacade_.snapshot();
  std::cout << "RELATED INIT" << std::endl << dumpJson(record::toJson(assets)) << std::endl;
  co_return Result(assets);
}

Task<Result> AssetsInternalServer::recommended(Request&) { co_return Result(core::Assets{}); }

Task<Result> AssetsInternalServer::asset(Request& request) {
  co_await database_.waitForOpen();
  std::optional<core::Asset> found;
  try {
    found = assetsFacade_.asset(request.param("asset"));
  } catch (const std::exception&) {
  }
  if (!found) co_return Result(Response::json(410, Json("Asset was not found.")));
  co_return Result(Response::json(200, record::toJson(*found)));
}

Task<Result> AssetsInternalServer::remove(Request& request) {
  const std::string id = request.param("asset");
  if (isPending(id)) {
    co_return Result(Response::json(500, Json("Asset Deletion Failed, Because we are still in the processing of "
                                              "uploading your newly created asset please wait a few second. Then try "
                                              "again.")));
  }
  co_await database_.waitForOpen();
  bool deleted = false;
  try {
    deleted = assetsFacade_.remove(id);
  } catch (const std::exception& e) {
    spdlog::warn("Deleting asset {} failed: {}", id, e.what());
  }
  if (!deleted) co_return Result(Response::json(500, Json("Asset Deletion Failed, likely your asset has already been deleted")));
  co_return Result(Response::json(200, Json(id)));
}

Task<Result> AssetsInternalServer::usageSearch(Request& request) {
  if (!request.json().is_string()) throw std::invalid_argument("The usage search takes a JSON text.");
  // Nothing is searched: the route has no answer.
  co_return Result();
}

Task<Result> AssetsInternalServer::search(Request& request) {
  const std::optional<std::string> query = queryParameter(request.query(), "query");
  if (!query) throw std::invalid_argument("You must pass in a query to search your assets.");
  co_await database_.waitForOpen();
  core::Assets assets = assetsFacade_.snapshot();
  core::SearchedAssets answer = searchAssets(*assets.iterable, *query);
  co_return Result(answer);
}

void AssetsInternalServer::openStream(std::shared_ptr<WebSocket> socket) {
  if (socket_ != socket) {
    if (socket_) socket_->close();
    socket_ = std::move(socket);
  }
  asio::co_spawn(executor_, stream(), asio::detached);
}

void AssetsInternalServer::send(const core::Assets& assets) {
  if (socket_ && socket_->isOpen()) socket_->send(dumpJson(record::toJson(assets)));
}

void AssetsInternalServer::follow() {
  subscription_ = assetsFacade_.stream().subscribe([this](const core::Assets& assets) { send(assets); });
}

Task<void> AssetsInternalServer::stream() {
  try {
    co_await database_.waitForOpen();
    if (!subscription_.active()) {
      follow();
    } else {
      send(assetsFacade_.snapshot());
    }
  } catch (const std::exception& e) {
    spdlog::warn("The assets stream could not be served: {}", e.what());
  }
}

}  // namespace kalvex::server
