/*
 * Answers one asset by id. Its text is read with large contents deferred. With no deferred
 * contents, the filled text is sent whole. Otherwise the contents are written on the serial
 * worker, and the answer streams through a `CollectionBody` sharing that worker.
 */
#include "server/assets/asset_answer.h"

#include <memory>

#include "common/answered_failure.h"
#include "facades/package/readable_text.h"
#include "server/assets/collection_body.h"
#include "server/assets/collection_parts.h"

namespace kalvex::server {

namespace {

using storage::AssetsDatabaseFacade;

Result notFound() {
  return Result(Response::json(410, Json("Asset was not found.")));
}

}  // namespace

Task<Result> assetAnswer(storage::AssetDatabaseFacade& facade, const std::string& id,
                         SerialWorker& worker) {
  // Shared so the worker's write can hold the parts while this coroutine waits.
  auto parts = std::make_shared<AssetsDatabaseFacade::SnapshotParts>();
  try {
    const storage::PackagingClock clock(storage::PackagingClock::Texts::kDeferred);
    parts->nowMillis = clock.nowMillis();
    parts->texts.push_back(facade.text(id));
  } catch (const std::exception&) {
    // It exists, but the store or its content cannot be read: the answer says so.
    rethrowIfAnswered();
    co_return notFound();
  }
  parts->ids = std::make_shared<const std::vector<std::string>>(1, id);
  const storage::EncodedAssetCache::Kept& text = *parts->texts.front();
  // With no deferred contents, the kept text is filled with `nowMillis` and sent in one response.
  if (text.contents.empty()) {
    std::string body;
    storage::EncodedAssetCache::appendFilled(text, parts->nowMillis, body);
    co_return Result(Response::text(200, std::move(body), "application/json"));
  }
  LoopFuture<std::vector<size_t>> written = writeContentsOnWorker(worker, parts);
  // A non-empty result means some content could not be written. The asset is then snapshotted
  // whole and answered as plain JSON.
  if (!(co_await written.take()).empty()) {
    // A content that could not be read: the asset packaged whole tells why, as it always has.
    std::optional<core::Asset> whole;
    try {
      whole = facade.snapshot(id);
    } catch (const std::exception&) {
      rethrowIfAnswered();
      co_return notFound();
    }
    co_return Result(Response::json(200, record::toJson(*whole)));
  }
  // Read before `*parts` is moved into the body below.
  const bool ascii = parts->ascii;
  co_return Result(
      Response::textStream(200,
                           std::make_shared<CollectionBody>(
                               worker, std::move(*parts), CollectionFrame{.open = "", .close = ""}),
                           "application/json", ascii));
}

}  // namespace kalvex::server
