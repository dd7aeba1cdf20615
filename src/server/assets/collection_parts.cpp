/*
 * Builds the collection's snapshot parts in up to three steps: beginParts on the loop, the making
 * on the serial worker only when madeOffLoop asks for it, then finishParts on the loop once the
 * worker is done. listingParts also writes the large contents on the worker and packages again the
 * places that failed. The Making and SnapshotParts sit in shared pointers because both the
 * worker's closure and the suspended coroutine hold them. The facade is captured by reference, so
 * it must outlive each worker run.
 */
#include "server/assets/collection_parts.h"

#include <memory>

namespace kalvex::server {

namespace {

// Not a coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
LoopFuture<bool> makeOnWorker(storage::AssetsDatabaseFacade& facade, SerialWorker& worker,
                              std::shared_ptr<storage::AssetsDatabaseFacade::Making> making) {
  // The bool carries no information; it only lets the caller await the end of makeParts.
  return worker.run([&facade, making] {
    facade.makeParts(*making);
    return true;
  });
}

}  // namespace

LoopFuture<std::vector<size_t>> writeContentsOnWorker(
    SerialWorker& worker, std::shared_ptr<storage::AssetsDatabaseFacade::SnapshotParts> parts) {
  return worker.run([parts] { return storage::AssetsDatabaseFacade::writeContents(*parts); });
}

Task<storage::AssetsDatabaseFacade::SnapshotParts> collectionParts(storage::AssetsDatabaseFacade& facade,
                                                                   SerialWorker& worker,
                                                                   std::optional<std::vector<std::string>> only) {
  std::shared_ptr<storage::AssetsDatabaseFacade::Making> making = facade.beginParts(std::move(only));
  // When nothing is to be made off the loop, the worker hop is skipped entirely.
  if (storage::AssetsDatabaseFacade::madeOffLoop(*making)) {
    LoopFuture<bool> made = makeOnWorker(facade, worker, making);
    co_await made.get();
  }
  // Runs after the await, so the result is put in place on the loop, not on the worker.
  co_return facade.finishParts(*making);
}

Task<storage::AssetsDatabaseFacade::SnapshotParts> listingParts(storage::AssetsDatabaseFacade& facade,
                                                                SerialWorker& worker,
                                                                std::optional<std::vector<std::string>> only) {
  // Shared, not local, because the worker closure reads the same parts while this coroutine waits.
  auto parts = std::make_shared<storage::AssetsDatabaseFacade::SnapshotParts>(
      co_await collectionParts(facade, worker, std::move(only)));
  if (storage::AssetsDatabaseFacade::hasContents(*parts)) {
    LoopFuture<std::vector<size_t>> written = writeContentsOnWorker(worker, parts);
    const std::vector<size_t> failed = co_await written.take();
    // An asset whose content could not be read is packaged again as any asset is, which tells why.
    if (!failed.empty()) facade.packageAgain(*parts, failed);
  }
  // The parts are moved out of the shared object rather than copied.
  co_return std::move(*parts);
}

}  // namespace kalvex::server
