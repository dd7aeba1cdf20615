// The collection's parts (each asset's kept text, in order) as the listing and the stream take
// them: the order and the kept texts on the loop, the assets without a kept text packaged on a
// worker from a view of the store as it stood then, so that the loop answers other requests
// meanwhile, and what was made put in place on the loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/loop/serial_worker.h"
#include "facades/assets_database_facade.h"

namespace kalvex::server {

// With `only`: the parts of the assets it names alone, in its order (beginParts).
Task<storage::AssetsDatabaseFacade::SnapshotParts> collectionParts(
    storage::AssetsDatabaseFacade& facade, SerialWorker& worker,
    std::optional<std::vector<std::string>> only = std::nullopt);

// The large contents that `parts` leave out, read and escaped on the worker (not a coroutine:
// GCC 12 mishandles a capturing closure built inside one and handed on); the places of those
// that could not be read.
LoopFuture<std::vector<size_t>> writeContentsOnWorker(
    SerialWorker& worker, std::shared_ptr<storage::AssetsDatabaseFacade::SnapshotParts> parts);

// The same for a listing's answer: the large contents that the kept texts leave out are read and
// escaped on the worker too, once each, before the answer's head (its charset depends on them).
Task<storage::AssetsDatabaseFacade::SnapshotParts> listingParts(
    storage::AssetsDatabaseFacade& facade, SerialWorker& worker,
    std::optional<std::vector<std::string>> only = std::nullopt);

}  // namespace kalvex::server
