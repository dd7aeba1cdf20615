// The collection's parts (each asset's kept text, in order) as the listing and the stream take
// them: the order and the kept texts on the loop, the assets without a kept text packaged on a
// worker from a view of the store as it stood then, so that the loop answers other requests
// meanwhile, and what was made put in place on the loop.
#pragma once

#include "common/loop/serial_worker.h"
#include "facades/assets_database_facade.h"

namespace kalvex::server {

Task<storage::AssetsDatabaseFacade::SnapshotParts> collectionParts(storage::AssetsDatabaseFacade& facade,
                                                                   SerialWorker& worker);

// The same for a listing's answer: the large contents that the kept texts leave out are read and
// escaped on the worker too, once each, before the answer's head (its charset depends on them).
Task<storage::AssetsDatabaseFacade::SnapshotParts> listingParts(storage::AssetsDatabaseFacade& facade,
                                                                SerialWorker& worker);

}  // namespace kalvex::server
