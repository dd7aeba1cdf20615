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

}  // namespace

Task<storage::AssetsDatabaseFacade::SnapshotParts> collectionParts(storage::AssetsDatabaseFacade& facade,
                                                                   SerialWorker& worker) {
  std::shared_ptr<storage::AssetsDatabaseFacade::Making> making = facade.beginParts();
  if (storage::AssetsDatabaseFacade::madeOffLoop(*making)) {
    LoopFuture<bool> made = makeOnWorker(facade, worker, making);
    co_await made.get();
  }
  co_return facade.finishParts(*making);
}

}  // namespace kalvex::server
