#include "server/assets/collection_parts.h"

#include <memory>

namespace kalvex::server {

namespace {

// Not a coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
LoopFuture<bool> makeOnWorker(storage::AssetsDatabaseFacade& facade, SerialWorker& worker,
                              std::shared_ptr<storage::AssetsDatabaseFacade::Making> making) {
  return worker.run([&facade, making] {
    facade.makeParts(*making);
    return true;
  });
}

// Not a coroutine, for the same reason.
LoopFuture<storage::AssetsDatabaseFacade::SnapshotParts> pickOnWorker(
    SerialWorker& worker, std::shared_ptr<storage::AssetsDatabaseFacade::SnapshotParts> whole,
    std::shared_ptr<std::vector<std::string>> only) {
  return worker.run([whole, only] {
    storage::AssetsDatabaseFacade::SnapshotParts picked = std::move(*whole);
    storage::AssetsDatabaseFacade::keepOnly(picked, *only);
    return picked;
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
  if (storage::AssetsDatabaseFacade::madeOffLoop(*making)) {
    LoopFuture<bool> made = makeOnWorker(facade, worker, making);
    co_await made.get();
  }
  co_return facade.finishParts(*making);
}

Task<storage::AssetsDatabaseFacade::SnapshotParts> listingParts(storage::AssetsDatabaseFacade& facade,
                                                                SerialWorker& worker,
                                                                std::optional<std::vector<std::string>> only) {
  auto parts = std::make_shared<storage::AssetsDatabaseFacade::SnapshotParts>(
      co_await collectionParts(facade, worker, std::move(only)));
  if (storage::AssetsDatabaseFacade::hasContents(*parts)) {
    LoopFuture<std::vector<size_t>> written = writeContentsOnWorker(worker, parts);
    const std::vector<size_t> failed = co_await written.take();
    // An asset whose content could not be read is packaged again as any asset is, which tells why.
    if (!failed.empty()) facade.packageAgain(*parts, failed);
  }
  co_return std::move(*parts);
}

Task<storage::AssetsDatabaseFacade::SnapshotParts> listingPartsPicked(storage::AssetsDatabaseFacade& facade,
                                                                      SerialWorker& worker,
                                                                      std::vector<std::string> only) {
  auto whole = std::make_shared<storage::AssetsDatabaseFacade::SnapshotParts>(co_await listingParts(facade, worker));
  LoopFuture<storage::AssetsDatabaseFacade::SnapshotParts> picked =
      pickOnWorker(worker, std::move(whole), std::make_shared<std::vector<std::string>>(std::move(only)));
  co_return co_await picked.take();
}

}  // namespace kalvex::server
