// The answer of one asset by its identifier (GET "/asset/<asset>" and "/assets/<asset>"). Its text
// is made on the loop with its large contents left out (deferred_contents.h), which costs about
// what a small asset costs; the contents are then read and escaped on a worker, and the text is
// written in slices while it is sent, as a listing writes it. A small asset is answered whole.
#pragma once

#include <string>

#include "common/loop/serial_worker.h"
#include "facades/assets_database_facade.h"
#include "server/runtime/endpoint.h"

namespace kalvex::server {

// 410 "Asset was not found." for an unknown asset; an asset that cannot be read (its content file
// or the store damaged, the store busy) fails with the error that says so. `worker` outlives the
// answer.
Task<Result> assetAnswer(storage::AssetDatabaseFacade& facade, const std::string& id,
                         SerialWorker& worker);

}  // namespace kalvex::server
